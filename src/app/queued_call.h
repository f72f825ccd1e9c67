#pragma once
// Queued calls into the thread of a QObject. Qt's event queue is invisible to
// ThreadSanitizer (its locks are futexes inside a library that is not instrumented), so the
// hand-over is announced to the sanitizer: everything the posting thread wrote before the
// call, the call's own captures included, happens before the call runs. Without the
// sanitizer this is a plain queued QMetaObject::invokeMethod.

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ORVEX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEX_TSAN 1
#endif
#endif

#ifdef ORVEX_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace orvex {

#ifdef ORVEX_TSAN
// A call with the hand-over announced. The token is the last member, so it is moved last:
// its release follows every write of the call's state, wherever Qt moves the call to.
template <class TCall>
class CAnnouncedCall {
  public:
    explicit CAnnouncedCall(TCall call) : m_call(std::move(call)) { m_token.Release(); }
    CAnnouncedCall(CAnnouncedCall&& other) noexcept
        : m_call(std::move(other.m_call)), m_token(std::move(other.m_token)) {}
    CAnnouncedCall(const CAnnouncedCall&) = delete;
    CAnnouncedCall& operator=(const CAnnouncedCall&) = delete;
    CAnnouncedCall& operator=(CAnnouncedCall&&) = delete;
    ~CAnnouncedCall() = default;

    void operator()() {
        m_token.Acquire();
        m_call();
    }

  private:
    class CToken {
      public:
        CToken() : m_address(std::make_unique<char>()) {}
        CToken(CToken&& other) noexcept : m_address(std::move(other.m_address)) { Release(); }
        CToken& operator=(CToken&&) = delete;
        void Release() {
            if (m_address) {
                __tsan_release(m_address.get());
            }
        }
        void Acquire() {
            if (m_address) {
                __tsan_acquire(m_address.get());
            }
        }

      private:
        std::unique_ptr<char> m_address;
    };

    TCall m_call;
    CToken m_token;  // last
};
#endif

// Runs `call` on `context`'s thread later; dropped when `context` is destroyed first.
template <class TCall>
void PostQueued(QObject* context, TCall call) {
#ifdef ORVEX_TSAN
    QMetaObject::invokeMethod(context, CAnnouncedCall<TCall>(std::move(call)),
                              Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
#endif
}

}  // namespace orvex
