/*
 * Builds and runs the region dialog: four fields for X, Y, width and height relative to the
 * monitor chosen in a combo box. They are filled from the whole monitor, from a drag frame
 * (TRegionForm) or from a window picker (TWindowForm). Those helpers are separate top-level
 * windows that find the dialog again through openDialog and write into it with setFields, so they
 * work only while it is visible. OK converts the fields with RegionFromFields into the caller's
 * CaptureRegion and saves them in the settings. Every way the dialog ends passes through done,
 * which closes all open drag frames. The monitor choice is saved as soon as it changes.
 */
#include "capture_area/ui/WhichRegionForm.h"

#include "capture_area/ui/RegionForm.h"
#include "capture_area/ui/WindowForm.h"
#include "localisation/QtTranslate.h"
#include "platform/ScreenCast.h"
#include "recording/RecordingEngine.h"
#include "store/SettingsKeys.h"
#include "widgets/MenuKeys.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace brelo {

namespace {

std::uint32_t tickCount() {
    // Monotonic milliseconds cut to 32 bits, so the value wraps about every 49.7 days; it is
    // passed to DropDownGuard only.
    return static_cast<std::uint32_t>(QDeadlineTimer::current().deadline());
}

QSpinBox* numberField(QWidget* parent) {
    auto* s = new QSpinBox(parent);
    // The field itself restricts nothing: any int, negative ones included, can be typed.
    s->setRange(INT_MIN, INT_MAX);
    s->setMinimumWidth(90);
    return s;
}

std::int64_t fieldValue(const QSpinBox* s) {
    return WholeNumberOrZero(s->cleanText().toStdString());
}

void setFieldValue(QSpinBox* s, std::int64_t v) {
    // The value is clamped before it is narrowed, so 3000000000 shows as INT_MAX instead of
    // wrapping to a negative number.
    s->setValue(static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)));
}

// Places window beside anchor on anchor's screen, so that neither hides the other: on the right
// where there is room, else on the left, else below, else above.
void placeBeside(QWidget* window, const QWidget* anchor) {
    const QScreen* screen = anchor->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect a = anchor->frameGeometry();
    const QSize size = window->frameGeometry().size();
    const int gap = 8;
    // right() and bottom() are inclusive, hence the +1. For example, an anchor spanning x 100..499
    // puts the right-hand candidate at x 508.
    const QPoint candidates[] = {{a.right() + 1 + gap, a.top()},
                                 {a.left() - gap - size.width(), a.top()},
                                 {a.left(), a.bottom() + 1 + gap},
                                 {a.left(), a.top() - gap - size.height()}};
    for (const QPoint& at : candidates) {
        // A candidate counts only if the whole window fits inside the screen's available area.
        if (area.contains(QRect(at, size))) {
            window->move(at);
            return;
        }
    }
    // No side has room: the side with the most, kept on the screen.
    const QPoint at(
        std::clamp(a.right() + 1 + gap, area.left(),
                   std::max(area.left(), area.right() + 1 - size.width())),
        std::clamp(a.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    window->move(at);
}

} // namespace

TFormWhichRegion::TFormWhichRegion(SettingsIni& settings, CaptureRegion& captureRegion,
                                   QWidget* parent, std::vector<MonitorInfo> monitors)
    : QDialog(parent), m_settings(settings), m_captureRegion(captureRegion),
      m_monitors(std::move(monitors)) {
    setObjectName("FormWhichRegion");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Modal for the main window only: the drag frames and window pickers opened from here take
    // input while the dialog stays open.
    setWindowModality(Qt::WindowModal);

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    Label5 = new QLabel(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(false);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Label4 = new QLabel(this);
    SpinEdit1 = numberField(this);
    SpinEdit2 = numberField(this);
    SpinEdit3 = numberField(this);
    SpinEdit4 = numberField(this);
    // Each label names its field for screen readers and gives it the label's mnemonic.
    Label1->setBuddy(SpinEdit1);
    Label2->setBuddy(SpinEdit2);
    Label3->setBuddy(SpinEdit3);
    Label4->setBuddy(SpinEdit4);
    Label5->setBuddy(ComboBox1);
    grid->addWidget(Label5, 0, 0);
    // The monitor box spans the three columns to the right of its label.
    grid->addWidget(ComboBox1, 0, 1, 1, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(SpinEdit3, 1, 3);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(SpinEdit2, 2, 1);
    grid->addWidget(Label4, 2, 2);
    grid->addWidget(SpinEdit4, 2, 3);
    column->addLayout(grid);

    auto* tools = new QHBoxLayout;
    Button4 = new QPushButton(this);
    Button1 = new QPushButton(this);
    // The arrow stands on the button's right, as on every drop-down button.
    Button1->setIcon(QIcon::fromTheme(QStringLiteral("pan-down-symbolic"),
                                      style()->standardIcon(QStyle::SP_ArrowDown)));
    Button1->setLayoutDirection(Qt::RightToLeft);
    PopupMenu1 = new QMenu(this);
    Region1 = PopupMenu1->addAction(QString());
    Window1 = PopupMenu1->addAction(QString());
    KeepAccessKeys(*PopupMenu1);
    tools->addWidget(Button4);
    tools->addWidget(Button1);
    tools->addStretch(1);
    column->addLayout(tools);

    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton(this);
    Button3 = new QPushButton(this);
    // Default, so Return in a field presses OK.
    Button2->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    column->addLayout(buttons);

    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    // The menu opens on the press, so that a press that closes it (and reaches the button
    // after) is told apart from one that opens it.
    connect(Button1, &QPushButton::pressed, this, [this] { Button1Click(); });
    connect(Region1, &QAction::triggered, this, [this] { Region1Click(); });
    connect(Window1, &QAction::triggered, this, [this] { Window1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // FormCreate sets the initial monitor and calls ComboBox1Change itself, so the signal is
    // connected only afterwards and that first change is not handled twice.
    FormCreate();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });

    adjustSize();
    // The dialog is fixed to the size it needs once all texts are set.
    setFixedSize(sizeHint());
    // Centred on the parent's screen, or on the primary screen when there is no parent.
    if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

TFormWhichRegion::~TFormWhichRegion() = default;

// The first visible dialog among the top-level windows; a dialog that has ended is hidden, so
// helpers stop writing into it.
TFormWhichRegion* TFormWhichRegion::openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<TFormWhichRegion*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

void TFormWhichRegion::FormCreate() {
    setWindowTitle(TranslateQ("Region"));
    Label1->setText(TranslateQ("X:"));
    Label2->setText(TranslateQ("Y:"));
    Label3->setText(TranslateQ("Width:"));
    Label4->setText(TranslateQ("Height:"));
    Label5->setText(TranslateQ("Monitor:"));
    Button4->setText(TranslateQ("Full Screen"));
    Button1->setText(TranslateQ("Select"));
    Region1->setText(TranslateQ("Region..."));
    Window1->setText(TranslateQ("Window..."));
    Button2->setText(TranslateQ("OK"));
    Button3->setText(TranslateQ("Cancel"));

    const std::string word = Translate("Monitor");
    for (std::size_t i = 0; i < m_monitors.size(); ++i)
        ComboBox1->addItem(
            QString::fromStdString(MonitorItemText(word, m_monitors, static_cast<int>(i))));
    // With no monitors the box stays empty at index -1 and the fields keep their zeros.
    if (!m_monitors.empty()) {
        // StoredMonitorChoice gets the saved setting and the number of monitors to pick the
        // starting index.
        ComboBox1->setCurrentIndex(StoredMonitorChoice(
            ReadIntegerSetting(m_settings, Setting::Monitor), m_monitors.size()));
        ComboBox1Change();
    }
}

int TFormWhichRegion::selectedMonitor() const {
    return ComboBox1->currentIndex();
}

RegionFields TFormWhichRegion::fields() const {
    return {fieldValue(SpinEdit1), fieldValue(SpinEdit2), fieldValue(SpinEdit3),
            fieldValue(SpinEdit4)};
}

void TFormWhichRegion::setFields(const RegionFields& f) {
    setFieldValue(SpinEdit1, f.X);
    setFieldValue(SpinEdit2, f.Y);
    setFieldValue(SpinEdit3, f.Width);
    setFieldValue(SpinEdit4, f.Height);
}

void TFormWhichRegion::setSize(std::int64_t width, std::int64_t height) {
    setFieldValue(SpinEdit3, width);
    setFieldValue(SpinEdit4, height);
}

void TFormWhichRegion::ComboBox1Change() {
    // Choosing a monitor cancels an earlier Wayland window choice.
    m_sharedWindow = false;
    const int idx = selectedMonitor();
    if (idx < 0)
        return;
    setFields(FullMonitorFields(m_monitors, idx));
    // The monitor is saved at once, even if the dialog is then cancelled.
    WriteIntegerSettings(m_settings, {{Setting::Monitor, idx}});
}

// Fills the fields the way a monitor change does, but saves nothing.
void TFormWhichRegion::Button4Click() {
    m_sharedWindow = false;
    if (selectedMonitor() >= 0)
        setFields(FullMonitorFields(m_monitors, selectedMonitor()));
}

void TFormWhichRegion::ShowButtonMenu(QPushButton* button, QMenu* menu) {
    // One guard for every drop-down button, since this method is static.
    static DropDownGuard guard;
    if (!guard.shouldShow(button, menu, tickCount())) {
        // The guard refused, so this press closed the menu; the button is released so that it does
        // not stay down.
        button->setDown(false);
        return;
    }
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    // The release that ends the press went to the menu.
    button->setDown(false);
    // Tells the guard when and for which button the menu closed, for it to judge the next press.
    guard.closed(button, menu, tickCount());
}

void TFormWhichRegion::Button1Click() {
    ShowButtonMenu(Button1, PopupMenu1);
}

void TFormWhichRegion::Region1Click() {
    m_sharedWindow = false;
    const int idx = selectedMonitor();
    // No parent: the frame is its own window and deletes itself when closed.
    auto* frame = new TRegionForm();
    frame->setWindowTitle(TranslateQ("Select Region and Close"));
    frame->show();
    // On the chosen monitor first, so that the frame takes that monitor's scale before it is
    // sized.
    if (idx >= 0)
        frame->setBandGeometry(m_monitors[static_cast<std::size_t>(idx)].bounds);
    // The fields show 640×480, and f carries the same size into the band below.
    setSize(640, 480);
    RegionFields f = fields();
    f.Width = 640;
    f.Height = 480;
    // The band lies on the dialog's rectangle: what the user sees through it is recorded.
    frame->setBandGeometry(RegionFromFields(m_monitors, idx, f));
    // The dialog steps aside where the frame would cover it.
    if (frame->frameGeometry().intersects(frameGeometry()))
        placeBeside(this, frame);
    // Set last, because Degisti skips its work while the flag is false; the placements above
    // therefore do not write into the fields.
    TRegionForm::RegionFrameActive = true;
}

void TFormWhichRegion::Window1Click() {
    // A Wayland desktop shows this program none of the other windows: a window is recorded only
    // where the desktop's own screen sharing offers one, and picked in its dialog.
    if (SessionSharesScreen()) {
        // No window sources: nothing is recorded as a window, and m_sharedWindow stays as it was.
        if (!platform::screenCastSources().windows) {
            ShowMessageBox(this, MessageIcon::Information, TranslateQ("Region"),
                           TranslateQ("Window capture is not available on this Wayland desktop: "
                                      "its screen sharing offers whole screens only."));
            return;
        }
        // Read by ShowRegionDialog after OK; any later monitor, full-screen or region choice
        // clears it again.
        m_sharedWindow = true;
        ShowMessageBox(
            this, MessageIcon::Information, TranslateQ("Region"),
            TranslateQ("The desktop asks which window to record when the recording starts."));
        return;
    }
    // Like the drag frame, the picker has no parent and deletes itself on close.
    auto* picker = new TWindowForm();
    picker->setWindowTitle(TranslateQ("Select Window and Close"));
    placeBeside(picker, this);
    picker->show();
}

void TFormWhichRegion::Button2Click() {
    const RegionFields f = fields();
    // selectedMonitor may be -1; RegionFromFields gets it as it is.
    m_captureRegion = RegionFromFields(m_monitors, selectedMonitor(), f);
    // The settings keep the numbers as typed, relative to the monitor, and not the converted
    // region.
    WriteIntegerSettings(m_settings, {{Setting::RegionLeft, f.X},
                                      {Setting::RegionTop, f.Y},
                                      {Setting::RegionWidth, f.Width},
                                      {Setting::RegionHeight, f.Height}});
    accept();
}

void TFormWhichRegion::Button3Click() {
    reject();
}

void TFormWhichRegion::Kapat() {
    // Closing a frame runs its closeEvent, which clears RegionFrameActive.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* frame = qobject_cast<TRegionForm*>(w); frame && frame->isVisible())
            frame->close();
    }
}

// OK, Cancel, Escape and the close button all end here, so no drag frame outlives the dialog.
void TFormWhichRegion::done(int result) {
    Kapat();
    QDialog::done(result);
}

} // namespace brelo
