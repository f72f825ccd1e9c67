#pragma once
// What the device registry needs of the window: the device selector's items and the notice
// about missing access rights. The main window implements it; tests and tools use a plain
// recorder, so the registry runs without a display. Called on the user interface thread.

#include <string_view>
#include <vector>

namespace orvex {

class ISelectorView {
  public:
    virtual ~ISelectorView() = default;
    // Adds a hidden item for a selector row; returns its index.
    virtual int AddDeviceItem(std::string_view displayName, int pageIndex, int powerPage,
                              std::string_view optionGroup) = 0;
    // Shows an item; `select` also makes it the current one.
    virtual void ShowDeviceItem(int item, bool select) = 0;
    virtual void HideDeviceItem(int item) = 0;
    virtual int VisibleDeviceItemCount() const = 0;
    virtual bool IsDeviceItemVisible(int item) const = 0;
    // Some device interfaces are listed but cannot be opened for want of access rights.
    virtual void ShowAccessNotice(bool visible) = 0;
};

// Keeps the items' visibility and nothing else: the view of a registry without a window.
class CSelectorRecorder : public ISelectorView {
  public:
    int AddDeviceItem(std::string_view, int, int, std::string_view) override {
        m_visible.push_back(false);
        return static_cast<int>(m_visible.size()) - 1;
    }
    void ShowDeviceItem(int item, bool select) override {
        if (Valid(item)) {
            m_visible[static_cast<size_t>(item)] = true;
            if (select) {
                m_selected = item;
            }
        }
    }
    void HideDeviceItem(int item) override {
        if (Valid(item)) {
            m_visible[static_cast<size_t>(item)] = false;
        }
    }
    int VisibleDeviceItemCount() const override {
        int count = 0;
        for (const bool v : m_visible) {
            count += v ? 1 : 0;
        }
        return count;
    }
    bool IsDeviceItemVisible(int item) const override {
        return Valid(item) && m_visible[static_cast<size_t>(item)];
    }
    void ShowAccessNotice(bool visible) override { m_accessNotice = visible; }

    int ItemCount() const { return static_cast<int>(m_visible.size()); }
    int Selected() const { return m_selected; }
    bool AccessNoticeShown() const { return m_accessNotice; }

  private:
    bool Valid(int item) const { return item >= 0 && static_cast<size_t>(item) < m_visible.size(); }
    std::vector<bool> m_visible;
    int m_selected = -1;
    bool m_accessNotice = false;
};

}  // namespace orvex
