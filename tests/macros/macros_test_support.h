/*
 * Gives each test its own temporary directory, used as both storage paths, and a clock whose
 * millisecond moves on with each call.
 */
#pragma once
// A private data folder with the storage and clock that the macro store needs, and small
// builders of profile documents and macro events.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "macros/macro_store.h"
#include "profiles/json_file.h"
#include "profiles/storage.h"

namespace orvex::test {

// Every call gives the next millisecond.
class CCountingClock : public IClock {
  public:
    // Date and time stay fixed; only the millisecond counts up, wrapping to 0 after 999.
    SLocalTime LocalNow() const override { return {2024, 5, 6, 7, 8, 9, m_ms++ % 1000}; }

  private:
    // Mutable because LocalNow is const yet must advance.
    mutable int m_ms = 0;
};

class CMacroFolder {
  public:
    CMacroFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-macros-XXXXXX");
        // mkdtemp replaces the XXXXXX suffix in place with a unique name and creates the
        // directory, which is why the string's own buffer is passed.
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_dir = pattern;
        }
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dir, m_dir),
                                               std::make_unique<CPosixFileWriter>(false));
    }
    ~CMacroFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_dir, ec);
    }
    CMacroFolder(const CMacroFolder&) = delete;
    CMacroFolder& operator=(const CMacroFolder&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }
    CStorage& Storage() { return *m_storage; }
    const IClock& Clock() const { return m_clock; }
    void Write(const std::string& name, const Json::Value& value) {
        // A failed ASSERT_EQ returns from this helper only; the calling test goes on.
        ASSERT_EQ(wirtejsonFile(m_dir / name, value), kJsonWriteOk);
    }
    Json::Value Read(const std::string& name) const { return readjsonFile(m_dir / name); }

  private:
    std::filesystem::path m_dir;
    CCountingClock m_clock;
    std::unique_ptr<CStorage> m_storage;
};

inline SMacroEvent Key(uint8_t usage, bool down, uint16_t delay = 0) {
    return {kEventKey, usage, down, delay};
}
inline SMacroEvent Button(uint8_t bit, bool down, uint16_t delay = 0) {
    return {kEventMouseButton, bit, down, delay};
}

}  // namespace orvex::test
