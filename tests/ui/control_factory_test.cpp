// Layout classes: the application's registered controls, stock Qt widgets and unknown names.

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/trace.h"
#include "ui/control_factory.h"
#include "ui/skin_loader.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Reads the class name a built control carries in kControlClassProperty; stock Qt widgets have no
// such property, so the result for them is an empty string.
QString ClassOf(const QWidget* w) {
    return w->property(kControlClassProperty).toString();
}

// Builds a vertical layout body with one widget per class, named ctl_ followed by the class name,
// so tests can find each control by name.
QByteArray LayoutNaming(const QStringList& classes) {
    QByteArray body = "<layout class=\"QVBoxLayout\" name=\"l\">\n";
    for (const QString& c : classes) {
        body +=
            "<item><widget class=\"" + c.toUtf8() + "\" name=\"ctl_" + c.toUtf8() + "\"/></item>\n";
    }
    body += "</layout>";
    return body;
}

TEST(ControlFactory, LayoutBuildsEveryRegisteredClassUnknownClassesAndStockWidgets) {
    CTestSkin skin;
    QStringList classes;
    // Starts from every class the application registers, so a class added to kOrvexControlClasses
    // is covered without editing this test.
    for (const std::string_view name : kOrvexControlClasses) {
        classes.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    // Children inside a custom container must stay inside it.
    const QByteArray body =
        LayoutNaming(classes + QStringList{"CNotYetWrittenUI", "QPushButton"})
            .replace("<item><widget class=\"CSelectPanelUI\" name=\"ctl_CSelectPanelUI\"/>",
                     "<item><widget class=\"CSelectPanelUI\" name=\"ctl_CSelectPanelUI\">"
                     "<widget class=\"QLabel\" name=\"inside_panel\"/></widget>");
    ASSERT_TRUE(skin.Write("t.ui", UiDocument(body)));
    CSkinLoader loader(skin.Resources().Factory());
    QWidget parent;
    QWidget* root =
        loader.LoadFile(skin.Resources().LayoutPath("t.ui"), skin.Resources().SkinDir(), &parent);
    ASSERT_NE(root, nullptr) << loader.LastError().toStdString();

    for (const QString& c : classes) {
        SCOPED_TRACE(c.toStdString());
        auto* control = root->findChild<QWidget*>("ctl_" + c);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ClassOf(control), c);
    }
    auto* unknown = root->findChild<QWidget*>("ctl_CNotYetWrittenUI");
    ASSERT_NE(unknown, nullptr);
    // A class nobody registered still yields a widget, tagged with the name it was asked for.
    EXPECT_EQ(ClassOf(unknown), "CNotYetWrittenUI");

    auto* stock = root->findChild<QPushButton*>("ctl_QPushButton");
    ASSERT_NE(stock, nullptr);
    // Stock Qt classes are built as themselves and carry no class tag.
    EXPECT_FALSE(stock->property(kControlClassProperty).isValid());

    auto* inside = root->findChild<QLabel*>("inside_panel");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->parent(), root->findChild<QWidget*>("ctl_CSelectPanelUI"));
}

TEST(ControlFactory, ARegisteredCreatorReplacesThePlaceholder) {
    CTestSkin skin;
    // The creator takes the place of the placeholder the factory would otherwise build. The result
    // is found as a QProgressBar and still carries the requested class name.
    ASSERT_TRUE(skin.Resources().Factory().RegistControl(
        "CCircleProgressUI", [](QWidget* parent) { return new QProgressBar(parent); }));
    ASSERT_TRUE(skin.Write("t.ui", UiDocument(LayoutNaming({"CCircleProgressUI"}))));
    CSkinLoader loader(skin.Resources().Factory());
    QWidget parent;
    QWidget* root =
        loader.LoadFile(skin.Resources().LayoutPath("t.ui"), skin.Resources().SkinDir(), &parent);
    ASSERT_NE(root, nullptr);
    auto* ring = root->findChild<QProgressBar*>("ctl_CCircleProgressUI");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ClassOf(ring), "CCircleProgressUI");
}

TEST(ControlFactory, RefusesEmptyNamesAndCreatorsAndKnowsNothingElse) {
    CControlFactory factory;
    EXPECT_FALSE(factory.RegistControl("", [](QWidget* p) { return new QWidget(p); }));
    EXPECT_FALSE(factory.RegistControl("CEmptyUI", ControlCreateFn()));
    EXPECT_TRUE(factory.ClassNames().isEmpty());
    QWidget parent;
    // A default-constructed factory knows no class, so even a name the skin's factory builds comes
    // back as nullptr.
    EXPECT_EQ(factory.CreateControl("CWndUI", &parent, "x"), nullptr);
}

// A window builds some classes itself (sub-layouts by tag) before the factory is asked.
class CTagWindow : public CRecordingWindow {
  public:
    using CRecordingWindow::CRecordingWindow;

  protected:
    QWidget* CreateControl(const QString& className, QWidget* parent,
                           const QString& name) override {
        // The tag is matched ignoring case, and page.ui is loaded under the parent the loader
        // passes in.
        if (className.compare("talmo_ms_UI", Qt::CaseInsensitive) == 0) {
            return LoadSubLayout("page.ui", parent);
        }
        if (className == "CWndUI") {
            auto* label = new QLabel(parent);
            label->setObjectName(name);
            return label;
        }
        // Returning nullptr hands every other class on to the factory.
        return nullptr;
    }
};

TEST(ControlFactory, WindowCallbackComesFirstAndCanNestLayouts) {
    CTestSkin skin;
    ASSERT_TRUE(skin.Write("page.ui", UiDocument("<layout class=\"QVBoxLayout\" name=\"p\">"
                                                 "<item><widget class=\"QPushButton\" "
                                                 "name=\"page_button\"/></item></layout>")));
    ASSERT_TRUE(skin.Write("main.ui", UiDocument(LayoutNaming({"talmo_ms_UI", "CWndUI"}))));
    CTagWindow window(skin.Resources(), "TEST");
    ASSERT_TRUE(window.LoadLayout("main.ui"));
    EXPECT_NE(window.FindControl<QLabel>("ctl_CWndUI"), nullptr);
    auto* button = window.FindControl<QPushButton>("page_button");
    ASSERT_NE(button, nullptr);
    // Controls of a nested layout report to the window like its own.
    button->click();
    // The button comes from page.ui, loaded through LoadSubLayout, yet the window still records
    // its click.
    EXPECT_EQ(window.Count("click"), 1);
}

TEST(ControlFactory, LayoutThatCannotBeBuiltIsReportedAndLeavesTheWindowEmpty) {
    CTestSkin skin;
    // Truncated XML, so the file exists but cannot be parsed.
    ASSERT_TRUE(skin.Write("broken.ui", "<ui version=\"4.0\"><widget class="));
    struct SCase {
        const char* entry;
    };
    // Three kinds of failure: a file that does not exist, one that does not parse, and a path
    // leading out of the skin's layout directory.
    for (const SCase c : {SCase{"missing.ui"}, SCase{"broken.ui"}, SCase{"../outside.ui"}}) {
        SCOPED_TRACE(c.entry);
        CTraceCapture trace;
        CRecordingWindow window(skin.Resources(), "TEST");
        EXPECT_FALSE(window.LoadLayout(c.entry));
        EXPECT_EQ(window.Root(), nullptr);
        ASSERT_FALSE(trace.Lines().empty());
        // rfind from position 0 can only match at the start, so this checks that the first trace
        // line begins with the error prefix.
        EXPECT_EQ(trace.Lines().front().rfind("TEST_WND LAYOUT ERROR", 0), 0u);
    }
}

}  // namespace
}  // namespace orvex::test
