/*
 * Lists other programs' top-level windows and copies the selected one's rectangle into the open
 * region dialog. The table is filled once, on first show, with each window's title, program icon,
 * file and handle, and with zeros for its place. A timer pass then looks up each window's
 * rectangle, fills the four number columns and hides rows too small to record. Selecting a row
 * reads those columns back and hands them through openDialog and setFields, relative to the
 * dialog's monitor. A double click, the menu's Select and Escape only close the picker, which
 * deletes itself.
 */
#include "capture_area/ui/WindowForm.h"

#include "capture_area/RegionRules.h"
#include "capture_area/WindowPicking.h"
#include "capture_area/ui/WhichRegionForm.h"
#include "localisation/QtTranslate.h"
#include "widgets/MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brelo {

namespace {

QIcon iconOf(const platform::TopLevelWindow& window) {
    const platform::IconImage image = platform::programIcon(window, 16);
    // A window with no icon gets the theme's generic program icon.
    if (image.empty())
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        // Written one row at a time through scanLine, so no row stride is assumed; the pixels are
        // read row by row at y * width + x.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < image.width; ++x)
            line[x] = image.argb[static_cast<std::size_t>(y * image.width + x)];
    }
    // The aspect ratio is kept, so a 32×24 icon becomes 16×12.
    return QIcon(
        QPixmap::fromImage(picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

std::int64_t cellNumber(const QTableWidgetItem* item) {
    // A missing cell reads as 0.
    return item ? WholeNumberOrZero(item->text().toStdString()) : 0;
}

} // namespace

TWindowForm::TWindowForm(QWidget* parent) : QWidget(parent) {
    setObjectName("WindowForm");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ListView1 = new QTableWidget(0, ColumnCount, this);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->verticalHeader()->hide();
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setColumnWidth(Title, 400);
    ListView1->setColumnHidden(Filename, true);
    // Handle stays in a hidden column so that the timer can look each window up again.
    ListView1->setColumnHidden(Handle, true);
    for (int c : {Left, Top, Width, Height})
        ListView1->setColumnWidth(c, 55);
    column->addWidget(ListView1);
    PopupMenu1 = new QMenu(this);
    Select1 = PopupMenu1->addAction(QString());
    KeepAccessKeys(*PopupMenu1);

    // Although the timer repeats, its handler stops it first, so each start gives exactly one
    // pass.
    TimerGetProcessInfo.setInterval(10);
    TimerGetProcessInfo.setSingleShot(false);
    connect(&TimerGetProcessInfo, &QTimer::timeout, this, [this] { TimerGetProcessInfoTimer(); });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // A row that loses the selection without another gaining it still counts.
                const QItemSelection& changed = selected.isEmpty() ? deselected : selected;
                if (!changed.isEmpty())
                    ListView1SelectItem(changed.indexes().constFirst().row());
            });
    connect(ListView1, &QTableWidget::cellDoubleClicked, this, [this] { ListView1DblClick(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // popup does not block, unlike the dialog's drop-down menu.
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
    connect(Select1, &QAction::triggered, this, [this] { Select1Click(); });
    // Escape closes the picker as it closes a dialog; the numbers already copied stay.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);

    FormCreate();
    resize(633, 346);
    // Centred on the primary screen, because the picker has no parent whose screen it could use.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TWindowForm::FormCreate() {
    ListView1->setHorizontalHeaderLabels(
        {TranslateQ("Title"), TranslateQ("Filename"), TranslateQ("Left"), TranslateQ("Top"),
         TranslateQ("Width"), TranslateQ("Height"), QStringLiteral("Handle")});
    Select1->setText(TranslateQ("Select"));
}

void TWindowForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Filled when first shown; the list stays as it is while the picker is open.
    if (!m_filled) {
        m_filled = true;
        RefreshWindows();
    }
}

void TWindowForm::RefreshWindows() {
    // Painting is held back while the rows are rebuilt, and then allowed again.
    ListView1->setUpdatesEnabled(false);
    ListView1->clearSelection();
    ListView1->setRowCount(0);
    const auto windows =
        PickableWindows(platform::topLevelWindows(), QCoreApplication::applicationPid());
    for (const platform::TopLevelWindow& w : windows) {
        const int row = ListView1->rowCount();
        ListView1->insertRow(row);
        auto* title = cell(QString::fromStdString(w.title));
        title->setIcon(iconOf(w));
        ListView1->setItem(row, Title, title);
        ListView1->setItem(row, Filename, cell(QString::fromStdString(w.programFile)));
        for (int c : {Left, Top, Width, Height})
            ListView1->setItem(row, c, cell(QStringLiteral("0"), Qt::AlignHCenter));
        ListView1->setItem(row, Handle, cell(QString::number(w.handle)));
    }
    ListView1->setUpdatesEnabled(true);
    // Started after the rows exist, so the list is shown before the slower lookups run.
    TimerGetProcessInfo.start();
}

void TWindowForm::TimerGetProcessInfoTimer() {
    TimerGetProcessInfo.stop();
    for (int row = 0; row < ListView1->rowCount(); ++row) {
        const std::string title = ListView1->item(row, Title)->text().toStdString();
        // Rows with a blank title are skipped and keep their zeros.
        if (TitleIsBlank(title))
            continue;
        bool ok = false;
        const std::uint64_t handle = ListView1->item(row, Handle)->text().toULongLong(&ok);
        // A handle that does not parse is passed as 0, together with the title.
        const auto r = platform::PozisyonHesaplaV2(ok ? handle : 0, title);
        const std::int64_t values[] = {r ? r->Left : 0, r ? r->Top : 0, r ? r->Width : 0,
                                       r ? r->Height : 0};
        for (int c : {Left, Top, Width, Height})
            ListView1->item(row, c)->setText(r ? QString::number(values[c - Left]) : QString());
        // Hidden rather than removed: the rows keep their places while the list is open.
        ListView1->setRowHidden(row, r && TooSmallToRecord(*r));
    }
}

void TWindowForm::ListView1SelectItem(int row) {
    TFormWhichRegion* dialog = TFormWhichRegion::openDialog();
    // With no dialog open, or a row out of range, nothing is written.
    if (!dialog || row < 0 || row >= ListView1->rowCount())
        return;
    const CaptureRegion r{
        cellNumber(ListView1->item(row, Left)), cellNumber(ListView1->item(row, Top)),
        cellNumber(ListView1->item(row, Width)), cellNumber(ListView1->item(row, Height))};
    // r is in desktop coordinates; FieldsFromRegion turns it into numbers relative to the monitor
    // the dialog has chosen.
    dialog->setFields(FieldsFromRegion(dialog->monitors(), dialog->selectedMonitor(), r));
}

void TWindowForm::ListView1DblClick() {
    // The numbers were already copied when the row was selected, so closing is all that is left.
    close();
}

void TWindowForm::Select1Click() {
    close();
}

} // namespace brelo
