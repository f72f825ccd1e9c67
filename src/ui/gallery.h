#pragma once
// One page with every custom control of the skin in its states, so that their look can be
// checked by eye at any display scale ("orvex --gallery").

#include "ui/skin_window.h"

namespace orvex {

class CGalleryWnd : public CSkinWindow {
    Q_OBJECT

  public:
    static constexpr QSize kBaseSize{1240, 1010};

    explicit CGalleryWnd(const CSkinResources& skin, QWidget* parent = nullptr);

  private:
    // A caption (a language key) and a row for controls below it.
    QWidget* CaptionedRow(QLayout* into, const char* captionKey);
    void Finish(QWidget* control);
};

}  // namespace orvex
