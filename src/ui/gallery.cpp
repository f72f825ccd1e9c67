/*
 * Builds a fixed showcase window that puts the skin's custom controls in sample states side by
 * side. Each section is a captioned row from CaptionedRow, into which the constructor adds
 * controls configured by their attributes and setters. Every control passes through Finish so that
 * the window attaches it. Hot and dragging looks are forced by sending synthetic enter, press and
 * move events, and the recording buttons are stepped by calling their timer directly.
 */
#include "ui/gallery.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <array>

#include "ui/skin_buttons.h"
#include "ui/skin_panels.h"

namespace orvex {

namespace {

void Hover(QWidget* control) {
    // A synthetic enter event at a point inside the control puts it in its hovered look without a
    // real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(control, &enter);
}

void SetGameModeImages(CWPButton* b) {
    // Every game-mode place gets the same image and colour attributes, so the places differ only
    // in state, name and selection.
    b->SetAttribute("wpimage", "file='gamemode/wp_empty.png'");
    b->SetAttribute("gmaddimage", "file='gamemode/add_normal.png'");
    b->SetAttribute("gmaddhotimage", "file='gamemode/add_hot.png'");
    b->SetAttribute("gmaddPushimage", "file='gamemode/add_pushed.png'");
    b->SetAttribute("gmselectimage", "file='gamemode/selected.png'");
    b->SetAttribute("hotimage", "file='gamemode/hot_overlay.png'");
    b->SetAttribute("wpfavnormalimage", "file='gamemode/del_normal.png'");
    b->SetAttribute("wpfavhotimage", "file='gamemode/del_hot.png'");
    b->SetAttribute("wpfavimage", "file='gamemode/del_normal.png'");
    b->SetAttribute("wpsetnormalimage", "file='gamemode/set_normal.png'");
    b->SetAttribute("wpsethotimage", "file='gamemode/set_hot.png'");
    b->SetAttribute("wpsetimage", "file='gamemode/set_normal.png'");
    b->SetAttribute("wpeditnormalimage", "file='gamemode/name_normal.png'");
    b->SetAttribute("wpedithotimage", "file='gamemode/name_hot.png'");
    b->SetAttribute("wpeditimage", "file='gamemode/name_normal.png'");
    b->SetAttribute("gmnametextcolor", "#E4E7EE");
    b->SetAttribute("hottextcolor", "#2EC4A9");
    b->SetAttribute("edittext", "gallery_sample_name");
    b->SetAttribute("editfont", "14");
    b->SetHandImage("file='gamemode/sample_hand.png'");
}

}  // namespace

CGalleryWnd::CGalleryWnd(const CSkinResources& skin, QWidget* parent)
    : CSkinWindow(skin, QStringLiteral("GALLERY"), parent) {
    setObjectName(QStringLiteral("GalleryWnd"));
    auto* root = new QFrame(this);
    root->setObjectName(QStringLiteral("root"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(root);
    auto* rows = new QVBoxLayout(root);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(6);
    AttachControl(root);

    auto* title = new QLabel(root);
    title->setObjectName(QStringLiteral("title_text"));
    SetTextKey(title, QStringLiteral("gallery_title"));
    rows->addWidget(title);
    Finish(title);

    // Game-mode places: empty, add, game mode (hot), special, selected.
    QWidget* places = CaptionedRow(rows, "gallery_wpbutton");
    // The fifth place uses the same state as the third but is the only selected one, because
    // SetSelected is true only for i == 4.
    const std::array<int, 5> states = {0, 1, 2, 3, 2};
    for (std::size_t i = 0; i < states.size(); ++i) {
        auto* b = new CWPButton(places);
        b->setObjectName(QStringLiteral("gallery_wp_%1").arg(i));
        b->setFixedSize(222, 250);
        SetGameModeImages(b);
        b->SetState(states[i]);
        b->SetGameModeName(Skin().Language().Text(QStringLiteral("gallery_sample_name")));
        b->SetSelected(i == 4);
        b->setVisible(true);  // an empty place is shown here to see its picture
        places->layout()->addWidget(b);
        Finish(b);
        if (i == 2) {
            // Only the third place, index 2, is hovered, so its hot overlay shows.
            Hover(b);
        }
    }

    // Keys on a selection panel, one band being drawn.
    QWidget* keyRow = CaptionedRow(rows, "gallery_keys");
    auto* panel = new CSelectPanelUI(keyRow);
    panel->setObjectName(QStringLiteral("gallery_select_panel"));
    panel->setFixedSize(420, 80);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(10, 14, 10, 14);
    panelLayout->setSpacing(12);
    for (int i = 0; i < 6; ++i) {
        auto* key = new CDeviceKeyButtonUI(panel);
        key->setObjectName(QStringLiteral("talmokb_key_%1").arg(i));
        key->setFixedSize(52, 52);
        key->SetAttribute("normalimage", "file='kb/key_normal.png'");
        key->SetAttribute("hotimage", "file='kb/key_hot.png'");
        key->SetAttribute("lightimage", "file='kb/key_light.png'");
        key->SetAttribute("keysetimage", "file='kb/key_set.png'");
        // Keys 1 and 2 are only lit, key 3 only shows its key-set image, key 4 has both, and keys
        // 0 and 5 stay plain.
        if (i == 1) {
            key->SetLight(0xFF3040, 230, true);
        } else if (i == 2) {
            key->SetLight(0x2EC4A9, 200, true);
        } else if (i == 3) {
            key->SetKeySetImageHidden(false);
        } else if (i == 4) {
            key->SetLight(0x4A90E2, 120, true);
            key->SetKeySetImageHidden(false);
        }
        panelLayout->addWidget(key);
        Finish(key);
    }
    keyRow->layout()->addWidget(panel);
    Finish(panel);

    // Pictures and the recording indicator.
    QWidget* pictures = CaptionedRow(rows, "gallery_handimg");
    auto* hand = new CHandImgButtonUI(pictures);
    hand->setObjectName(QStringLiteral("gallery_hand"));
    hand->setFixedSize(150, 120);
    hand->SetAttribute("handimage", "file='gamemode/sample_hand.png'");
    hand->SetAttribute("deletenormalimage", "file='gamemode/del_normal.png'");
    hand->SetAttribute("deletehotimage", "file='gamemode/del_hot.png'");
    hand->SetNoDelete(false);
    pictures->layout()->addWidget(hand);
    Finish(hand);
    Hover(hand);
    auto* crop = new CHandImgSelectButtonUI(pictures);
    crop->setObjectName(QStringLiteral("gallery_crop"));
    crop->setFixedSize(200, 120);
    pictures->layout()->addWidget(crop);
    Finish(crop);
    crop->SetHandImage(QStringLiteral("gamemode/sample_large.png"));
    for (int i = 0; i < 3; ++i) {
        auto* rec = new CRedioMacroButtonUI(pictures);
        rec->setObjectName(QStringLiteral("gallery_record_%1").arg(i));
        rec->setFixedSize(48, 48);
        rec->SetAttribute("redioimage", "macro/record.png");
        rec->SetAttribute("normalimage", "file='macro/record.png'");
        // Key 0 gets no ticks, key 1 gets 4 and key 2 gets 8, so the three recording buttons show
        // different points of their timer animation.
        for (int t = 0; t < i * 4; ++t) {
            rec->OnControlTimer(CRedioMacroButtonUI::kTimerId);
        }
        pictures->layout()->addWidget(rec);
        Finish(rec);
    }

    // Power indicators from power bytes.
    QWidget* powerRow = CaptionedRow(rows, "gallery_power");
    const std::array<std::array<uint8_t, 6>, 4> powers = {{
        {90, 0, 0, 0, 0, 0},
        {45, 1, 0, 0, 0, 0},
        {20, 1, 0, 1, 0, 0},
        {70, 2, 0, 0, 0, 1},
    }};
    for (std::size_t i = 0; i < powers.size(); ++i) {
        auto* power = new CMpDevicePowerUI(powerRow);
        power->setObjectName(QStringLiteral("gallery_power_%1").arg(i));
        power->setFixedSize(220, 36);
        power->LoadContent(*this);
        // Each row of six bytes goes to Update unchanged; the fourth indicator uses kind 3, and
        // the other three use kind 2.
        power->SetKind(i == 3 ? 3 : 2);
        power->Update(powers[i]);
        powerRow->layout()->addWidget(power);
        Finish(power);
    }

    // Device selector items.
    QWidget* options = CaptionedRow(rows, "gallery_option");
    const std::array<std::pair<int, int>, 4> kinds = {{{1, 0}, {2, 0}, {3, 1}, {5, 0}}};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* option = new CDeviceOptionUI(options);
        option->setObjectName(QStringLiteral("gallery_option_%1").arg(i));
        option->setFixedSize(136, 52);
        // The option's inner controls come from a sub-layout. When that layout is missing, the
        // option is left empty, but its kind and name are still set.
        if (QWidget* content =
                LoadSubLayout(QStringLiteral("XML/CustomControlXML/DeviceOption.ui"), option)) {
            auto* l = new QVBoxLayout(option);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(content);
        }
        option->SetKind(kinds[i].first, kinds[i].second);
        option->SetDisplayName(
            Skin().Language().Text(CDeviceOptionUI::KindPrefix(kinds[i].first, kinds[i].second) +
                                   QStringLiteral("_device_name_text")));
        // Only the third option shows and marks synchronisation, and only the first has its select
        // button checked.
        option->ShowSynchro(i == 2);
        option->MarkSynchro(i == 2);
        if (auto* select = option->findChild<QAbstractButton*>(QStringLiteral("device_select"))) {
            select->setChecked(i == 0);
        }
        options->layout()->addWidget(option);
        Finish(option);
    }

    // Ring progress.
    QWidget* rings = CaptionedRow(rows, "gallery_circle");
    const std::array<std::array<int, 3>, 5> ringValues = {
        {{0, 0, 100}, {25, 0, 100}, {70, 0, 100}, {100, 0, 100}, {5, 5, 5}}};
    for (std::size_t i = 0; i < ringValues.size(); ++i) {
        auto* ring = new CCircleProgressUI(rings);
        ring->setObjectName(QStringLiteral("gallery_ring_%1").arg(i));
        ring->setFixedSize(64, 64);
        ring->setRange(ringValues[i][1], ringValues[i][2]);
        ring->setValue(ringValues[i][0]);
        ring->SetAttribute("innercolor", "#121419");
        rings->layout()->addWidget(ring);
        Finish(ring);
    }

    // Charts, list rows and the palette side by side.
    QWidget* lower = CaptionedRow(rows, "gallery_chart");
    auto* pie = new CChartViewUI(lower);
    pie->setObjectName(QStringLiteral("gallery_pie"));
    pie->setFixedSize(140, 110);
    pie->SetItems({{"A", 5}, {"B", 3}, {"C", 2}});
    lower->layout()->addWidget(pie);
    Finish(pie);
    auto* bars = new CChartViewUI(lower);
    bars->setObjectName(QStringLiteral("gallery_histogram"));
    bars->setFixedSize(200, 110);
    // The second chart is switched to bars through its "view" attribute, and its pillar width is
    // set to 22.
    bars->SetAttribute("view", "histpgram");
    bars->SetAttribute("pillarimagewidth", "22");
    bars->SetItems({{"1", 2}, {"2", 6}, {"3", 4}, {"4", 8}, {"5", 3}});
    lower->layout()->addWidget(bars);
    Finish(bars);

    auto* combos = new QWidget(lower);
    auto* comboLayout = new QVBoxLayout(combos);
    comboLayout->setContentsMargins(0, 0, 0, 0);
    auto* comboCaption = new QLabel(combos);
    SetTextKey(comboCaption, QStringLiteral("gallery_combo"));
    comboLayout->addWidget(comboCaption);
    Finish(comboCaption);
    for (int i = 0; i < 2; ++i) {
        auto* row = new CComboEditContainerElementUI(combos);
        row->setObjectName(QStringLiteral("gallery_combo_%1").arg(i));
        row->setFixedSize(300, 30);
        row->LoadContent(*this);
        // The row's parts come from LoadContent and may be missing, so each one is set only when
        // it exists; the two rows get the numbers 1 and 2 and the delays 50 and 100.
        if (row->Text1() != nullptr) {
            row->Text1()->setText(QString::number(i + 1));
        }
        if (row->Text2() != nullptr) {
            row->Text2()->setText(Skin().Language().Text(QStringLiteral("gallery_sample_event")));
        }
        if (row->DelayEdit() != nullptr) {
            row->DelayEdit()->setText(QString::number(50 * (i + 1)));
        }
        row->SetSelected(i == 0);
        comboLayout->addWidget(row);
        Finish(row);
    }
    lower->layout()->addWidget(combos);

    auto* paletteBox = new QWidget(lower);
    auto* paletteLayout = new QVBoxLayout(paletteBox);
    paletteLayout->setContentsMargins(0, 0, 0, 0);
    auto* paletteCaption = new QLabel(paletteBox);
    SetTextKey(paletteCaption, QStringLiteral("gallery_palette"));
    paletteLayout->addWidget(paletteCaption);
    Finish(paletteCaption);
    auto* palette = new CColorPaletteUI(paletteBox);
    palette->setObjectName(QStringLiteral("Pallet"));
    palette->setFixedSize(220, 110);
    // The palette starts on an opaque colour, with alpha FF.
    palette->SetSelectColor(0xFF2EC4A9);
    paletteLayout->addWidget(palette);
    Finish(palette);
    lower->layout()->addWidget(paletteBox);

    // The stretch keeps the rows at the top when the window is taller than they are.
    rows->addStretch(1);
    SetBaseFixedSize(kBaseSize);

    // The band over the keys, drawn as if the pointer were still dragging.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(70, 6), QPointF(70, 6), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(245, 74), QPointF(245, 74), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &move);
}

QWidget* CGalleryWnd::CaptionedRow(QLayout* into, const char* captionKey) {
    // The caption and the row are created with this window as parent, and adding them to `into`
    // places them in the layout.
    auto* caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("gallery_caption"));
    SetTextKey(caption, QString::fromLatin1(captionKey));
    into->addWidget(caption);
    Finish(caption);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(14);
    // Left alignment keeps a row's controls packed at its start instead of spread across the
    // width.
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    into->addWidget(row);
    AttachControl(row);
    // The caller adds its controls through the returned row's layout(), which is the QHBoxLayout
    // made here.
    return row;
}

void CGalleryWnd::Finish(QWidget* control) {
    // Attaching is all that is needed; it is kept as one call so that each control passes through
    // the same step.
    AttachControl(control);
}

}  // namespace orvex
