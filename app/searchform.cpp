#include "app/searchform.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSizeGrip>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "app/busyindicator.h"
#include "app/filelist.h"
#include "app/hitgrid.h"
#include "app/hitrow.h"
#include "app/keywordedit.h"
#include "app/keywords.h"
#include "app/listfile.h"
#include "app/pathedit.h"
#include "app/reportdialog.h"
#include "platform/filebytes.h"

// The icons and looks live in a static library: register them explicitly.
static void InitWindowResources() { Q_INIT_RESOURCE(kwsearch); }

namespace kws::app {
namespace {

std::u16string ToU16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}
QString FromU16(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }
// A path's bytes as the grid and every message show them, and a reason that names paths beside
// them (ShownPath): one line, a byte that is not UTF-8 as \xHH and a backslash as \\, so that two
// names that differ only there stay apart.
QString ShownName(std::string_view bytes) { return QString::fromStdString(ShownPath(bytes)); }

// The designed client size; smaller only when the screen's available area is smaller.
constexpr QSize kClientSize(982, 577);
// Height of one tool bar row, and of the status bar on one row.
constexpr int kRowHeight = 48;
constexpr int kStatusRowHeight = 32;
// Narrowest path and keyword field; the tool bar takes one row only when both can be at least
// kFieldOneRowWidth wide, so that a path keeps enough of its start and its end in view.
constexpr int kFieldMinWidth = 120;
constexpr int kFieldOneRowWidth = 240;
// The result grid keeps room for its header and a few rows.
constexpr int kGridMinHeight = 120;
// The start and folder buttons fill a tool bar row, their icons nearly so; the list buttons are as
// high, with a small icon above their caption.
constexpr QSize kBigButtonSize(kRowHeight, kRowHeight);
constexpr QSize kBigIconSize(40, 40);
constexpr QSize kListIconSize(22, 22);
// A file type's check box; four a row.
constexpr QSize kTypeBoxSize(70, 24);
// "only listed files" with its caption wrapped on two lines.
constexpr int kOnlyListWidth = 89;
// A counter's value keeps room for five digits; the busy indicator is a square.
constexpr int kCounterMinWidth = 48;
constexpr QSize kBusySize(24, 24);
// The status bar on two rows, a little less than twice one row.
constexpr int kStatusTwoRowsHeight = 2 * kStatusRowHeight - 12;
// The result grid's columns: the number (and the narrowest a column is dragged to), the path
// before the window stretches it, and the time.
constexpr int kNumberColumnWidth = 40;
constexpr int kPathColumnWidth = 450;
constexpr int kTimeColumnWidth = 200;
// During a run the grid's new rows and the counters are shown at most this often: the worker hands
// a batch over every 50 ms, and painting the grid and the status bar at each cost the window more
// than taking the batches in.
constexpr int kShowIntervalMs = 200;
// How often, and how many times at most, the window looks for the frame a window manager puts
// around it after it is shown: 10 s in all.
constexpr int kFrameWatchMs = 50;
constexpr int kFrameWatchTicks = 200;
// xdg-open's exit status when the file is not there (it may be gone since the window looked).
constexpr int kOpenerFileMissing = 2;
// Room the status bar keeps beside its size grip.
constexpr int kGripRoom = 12;
// The gap between the controls of a row, and between a group's narrow controls.
constexpr int kGap = 6;
constexpr int kNarrowGap = 4;

const char* const kImageFiles[5] = {":/kwsearch/icons/opened_folder.svg", ":/kwsearch/icons/play_button.svg",
                                    ":/kwsearch/icons/stop_sign.svg", ":/kwsearch/icons/open_sign.svg",
                                    ":/kwsearch/icons/save_close.svg"};

// A label that ticks its check box when clicked, so a check box can carry a wrapped caption.
class TCheckCaption : public QLabel {
 public:
  TCheckCaption(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
    setWordWrap(true);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && box_->isEnabled()) box_->toggle();
  }

 private:
  QCheckBox* box_;
};

QToolButton* MakeButton(QWidget* parent, const char* name, const QIcon& icon, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(icon);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

// A label above an edit, added to a row of the tool bar with the given stretch.
template <class Edit>
std::pair<QLabel*, Edit*> AddLabelledEdit(QWidget* parent, QBoxLayout* row, const char* labelName,
                                          const QString& caption, const char* editName, int stretch) {
  auto* box = new QVBoxLayout;
  box->setSpacing(0);
  auto* label = new QLabel(caption, parent);
  label->setObjectName(labelName);
  auto* edit = new Edit(parent);
  edit->setObjectName(editName);
  edit->setMinimumWidth(kFieldMinWidth);
  box->addWidget(label);
  box->addWidget(edit);
  row->addLayout(box, stretch);
  return {label, edit};
}

// Qt's own texts (the file dialogs, message-box buttons, file error texts) in Chinese, like the
// window: Qt's translations from Debian's qt6-translations-l10n, once per process.
void LoadQtTranslations() {
  static bool loaded = false;
  if (loaded || !QCoreApplication::instance()) return;
  loaded = true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

// The dialog that saves a list. Qt's own question before a file is replaced took its text's width
// whatever the screen (800 x 118 at the left edge of a 1280 x 720 screen, a name of 255 bytes cut
// without an ellipsis): the dialog asks it itself (DontConfirmOverwrite), in Qt's words, in the
// window's message box, fitted and centred as the others are and a line too wide for the screen
// shortened in the middle (TMessageBox). No keeps the dialog open, as Qt's question does.
class TSaveListDialog : public QFileDialog {
 public:
  explicit TSaveListDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontConfirmOverwrite);
  }

  void accept() override {
    const QFileInfo target(selectedFiles().value(0));
    if (acceptMode() == AcceptSave && !target.fileName().isEmpty() && target.exists() && !target.isDir()) {
      TMessageBox box(
          QMessageBox::Warning, windowTitle(),
          QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
              .arg(target.fileName()),
          this, QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      if (box.exec() != QMessageBox::Yes) return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

TQtHandOver::TQtHandOver(QObject* windowObject) : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read, windowObject);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, windowObject, [this] {
    uint64_t count = 0;
    while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    Drain();
  });
}

TQtHandOver::~TQtHandOver() {
  notifier_.reset();
  ::close(wakeFd_);
}

void TQtHandOver::Wake() {
  const uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

TsearchForm::TsearchForm(QWidget* parent) : QMainWindow(parent) {
  InitWindowResources();
  LoadQtTranslations();
  setObjectName("searchForm");
  setWindowTitle(QStringLiteral("在文件中查找文本"));
  // Every dialog and message box the window opens (Qt's own among them) fits its screen.
  QCoreApplication::instance()->installEventFilter(&dialogFitter_);
  for (int i = 0; i < 5; ++i) images_[i] = QIcon(kImageFiles[i]);
  messageBox = [this](const QString& text) {
    ShowMessage(this, QMessageBox::Information, windowTitle(), text);
  };
  warningBox = [this](const QString& text) { ShowMessage(this, QMessageBox::Warning, windowTitle(), text); };
  execDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  pickFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"), start);
  };
  frameMargins = [this] { return windowHandle() ? windowHandle()->frameMargins() : QMargins(); };
  reportBox = [this](const QString& summary, TReportLines lines) {
    TReportDialog box(windowTitle(), summary, std::move(lines), this);
    box.exec();
  };
  BuildControls();
  ApplyLook(":/kwsearch/styles/dark.qss");
  // The narrowest window that has the status bar on one row, in the look it has: both groups at
  // their narrowest, and the size grip with the room the status bar keeps around it (which the
  // status bar lays out only once it is shown).
  const QMargins statusMargins = statusGrid_->contentsMargins();
  const QSizeGrip* grip = statusBar()->findChild<QSizeGrip*>();
  statusOneRowWidth_ = statusMargins.left() + statusCounts_->minimumSizeHint().width() +
                       statusGrid_->horizontalSpacing() + statusLooks_->minimumSizeHint().width() +
                       statusMargins.right() + (grip ? grip->sizeHint().width() : 0) + kGripRoom;
  // The smallest window is the three-row tool bar's, over the two-row status bar.
  SetToolBarRows(3);
  SetStatusRows(2);
  layout()->activate();
  setMinimumSize(minimumSizeHint());
  // That minimum holds whatever form the bars have now (they take fewer rows when the window is
  // wider): the layout must not raise it to the minimum of the form in place.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  FitToScreen();
  ArrangeToolBar();
  frameWatch_.setInterval(kFrameWatchMs);
  connect(&frameWatch_, &QTimer::timeout, this, [this] {
    if (++frameWatchTicks_ >= kFrameWatchTicks) frameWatch_.stop();
    RefitToFrame();
  });
}

TsearchForm::~TsearchForm() {
  // The window can only go away idle (closeEvent waits for the worker); should it be destroyed
  // otherwise, stop the run and let the worker finish before the objects it uses are freed.
  if (worker_) {
    stopfind_ = true;
    while (worker_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  finished_.clear();
  // An opener still running ends with the window; what it says then reaches no one.
  for (QProcess* process : findChildren<QProcess*>()) process->disconnect(this);
}

void TsearchForm::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("client");
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  BuildToolBar(central);
  outer->addWidget(ToolBar1);
  BuildResultGrid(central);
  outer->addWidget(sg1, 1);
  setCentralWidget(central);
  BuildStatusBar();
  ConnectControls();
}

void TsearchForm::BuildToolBar(QWidget* central) {
  // Tool bar: Panel4 with every input control, the start button at the right. Panel4 holds three
  // groups side by side, or on two or three rows as the window narrows (ArrangeToolBar).
  ToolBar1 = new QWidget(central);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setAttribute(Qt::WA_StyledBackground);
  ToolBar1->setFixedHeight(kRowHeight);
  auto* bar = new QHBoxLayout(ToolBar1);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);

  Panel4 = new QWidget(ToolBar1);
  Panel4->setObjectName("Panel4");
  panelGrid_ = new QGridLayout(Panel4);
  panelGrid_->setContentsMargins(0, 0, kNarrowGap, 0);
  panelGrid_->setHorizontalSpacing(kGap);
  panelGrid_->setVerticalSpacing(0);
  const auto makeGroup = [this](const char* name) {
    auto* group = new QWidget(Panel4);
    group->setObjectName(name);
    group->setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    return std::pair{group, row};
  };
  auto [whereBox, where] = makeGroup("whereBox");
  auto [typesBox, types] = makeGroup("typesBox");
  auto [whatBox, what] = makeGroup("whatBox");
  whereBox_ = whereBox;
  typesBox_ = typesBox;
  whatBox_ = whatBox;
  FillWhereGroup(where);
  FillTypesGroup(types);
  FillWhatGroup(what);
  bar->addWidget(Panel4, 1);

  Gobtn = MakeButton(ToolBar1, "Gobtn", images_[1], QStringLiteral("执行"));
  Gobtn->setFixedSize(kBigButtonSize);
  Gobtn->setIconSize(kBigIconSize);
  bar->addWidget(Gobtn);
}

void TsearchForm::FillWhereGroup(QHBoxLayout* row) {
  selectdir = MakeButton(whereBox_, "selectdir", images_[0], QStringLiteral("选择文件夹"));
  selectdir->setFixedSize(kBigButtonSize);
  selectdir->setIconSize(kBigIconSize);
  row->addWidget(selectdir);

  std::tie(Label3, pathedit) =
      AddLabelledEdit<TPathEdit>(whereBox_, row, "Label3", QStringLiteral("扫描路径"), "pathedit", 1);
}

void TsearchForm::FillTypesGroup(QHBoxLayout* row) {
  // As wide as its controls, wherever it stands.
  typesBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->setSpacing(kNarrowGap);
  Label1 = new QLabel(QStringLiteral("选择文件类型"), typesBox_);
  Label1->setObjectName("Label1");
  row->addWidget(Label1);
  row->addWidget(BuildTypeBoxes());
  row->addSpacing(2);

  auto* Panel5 = new QWidget(typesBox_);
  Panel5->setObjectName("Panel5");
  Panel5->setFixedWidth(kOnlyListWidth);
  auto* p5 = new QHBoxLayout(Panel5);
  p5->setContentsMargins(0, 0, 0, 0);
  p5->setSpacing(2);
  onlylist = new QCheckBox(Panel5);
  onlylist->setObjectName("onlylist");
  auto* onlyCaption = new TCheckCaption(QStringLiteral("只搜索列表中的文件"), onlylist, Panel5);
  onlyCaption->setObjectName("onlylistCaption");
  p5->addWidget(onlylist);
  p5->addWidget(onlyCaption, 1);
  row->addWidget(Panel5);
}

QWidget* TsearchForm::BuildTypeBoxes() {
  GL1 = new QWidget(typesBox_);
  GL1->setObjectName("GL1");
  auto* grid = new QGridLayout(GL1);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  const struct {
    const char* name;
    const char* mask;
    bool ticked;
  } kTypes[] = {{"cb1", "*.doc", true},   {"cb2", "*.docx", true},  {"cb3", "*.wps", true},
                {"cb4", "*.xls", false},  {"cb5", "*.xlsx", false}, {"cb6", "*.pdf", false},
                {"cb51", "*.txt", false}, {"cb52", "*.pas", false}};
  const int perRow = 4;  // cells of kTypeBoxSize, filled row by row
  for (int i = 0; i < 8; ++i) {
    auto* box = new QCheckBox(QString::fromLatin1(kTypes[i].mask), GL1);
    box->setObjectName(kTypes[i].name);
    box->setChecked(kTypes[i].ticked);
    box->setFixedSize(kTypeBoxSize);
    grid->addWidget(box, i / perRow, i % perRow);
    typeBoxes_.push_back(box);
  }
  return GL1;
}

void TsearchForm::FillWhatGroup(QHBoxLayout* row) {
  // The keyword text is taken whole, however long, and only a window of it is ever laid out
  // (TKeywordEdit).
  std::tie(Label2, findtxtedit) = AddLabelledEdit<TKeywordEdit>(
      whatBox_, row, "Label2", QStringLiteral("要查找的文本，用逗号分隔"), "findtxtedit", 1);

  loadlist = MakeButton(whatBox_, "loadlist", images_[3], QStringLiteral("调入列表"));
  loadlist->setText(QStringLiteral("调入列表"));
  savelist = MakeButton(whatBox_, "savelist", images_[4], QStringLiteral("保存列表"));
  savelist->setText(QStringLiteral("保存列表"));
  for (QToolButton* b : {loadlist, savelist}) {
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(kListIconSize);
    b->setFixedHeight(kRowHeight);
    row->addWidget(b);
  }
}

void TsearchForm::BuildResultGrid(QWidget* central) {
  sg1 = new QTableView(central);
  sg1->setObjectName("sg1");
  hits_ = new THitGrid(sg1);
  sg1->setModel(hits_);
  sg1->setAlternatingRowColors(true);
  sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg1->setSelectionBehavior(QAbstractItemView::SelectRows);
  sg1->setShowGrid(true);
  sg1->verticalHeader()->setVisible(false);
  // One line per row; a long path keeps its start and its file name, elided in the middle. The
  // path column takes whatever width the others leave.
  sg1->setWordWrap(false);
  sg1->setTextElideMode(Qt::ElideMiddle);
  sg1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  sg1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  sg1->horizontalHeader()->setMinimumSectionSize(kNumberColumnWidth);
  sg1->setColumnWidth(0, kNumberColumnWidth);
  sg1->setColumnWidth(1, kPathColumnWidth);
  sg1->setColumnWidth(3, kTimeColumnWidth);
  sg1->setMinimumHeight(kGridMinHeight);
}

void TsearchForm::BuildStatusBar() {
  // Two groups: the counters, and the run's state with the look buttons and the busy indicator;
  // side by side, or one above the other when the window is narrow (SetStatusRows).
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(true);
  auto* line = new QWidget(status);
  line->setObjectName("statusLine");
  statusGrid_ = new QGridLayout(line);
  statusGrid_->setContentsMargins(kGap, 0, kGap, 0);
  statusGrid_->setHorizontalSpacing(kGap);
  statusGrid_->setVerticalSpacing(0);
  const auto makeGroup = [line](const char* name) {
    auto* group = new QWidget(line);
    group->setObjectName(name);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    return std::pair{group, row};
  };
  auto [counts, countRow] = makeGroup("statusCounts");
  auto [looks, lookRow] = makeGroup("statusLooks");
  statusCounts_ = counts;
  statusLooks_ = looks;
  const auto makeLabel = [](QWidget* group, const char* name, const QString& text) {
    auto* l = new QLabel(text, group);
    l->setObjectName(name);
    return l;
  };
  Label6 = makeLabel(counts, "Label6", QStringLiteral("共找到符合类型的文件数"));
  Label7 = makeLabel(counts, "Label7", QString());
  Label8 = makeLabel(counts, "Label8", QStringLiteral("已搜索文件数"));
  Label9 = makeLabel(counts, "Label9", QString());
  Label4 = makeLabel(counts, "Label4", QStringLiteral("包含查找文本的文件数"));
  Label5 = makeLabel(counts, "Label5", QString());
  for (QLabel* value : {Label7, Label9, Label5}) value->setMinimumWidth(kCounterMinWidth);
  for (QLabel* l : {Label6, Label7, Label8, Label9, Label4, Label5}) countRow->addWidget(l);
  runState_ = makeLabel(looks, "runState", QString());
  // Room for its longest text from the start, so that the window's smallest size has it too.
  runState_->setMinimumWidth(runState_->fontMetrics().horizontalAdvance(QStringLiteral("搜索已停止")) + 4);
  lookRow->addWidget(runState_);
  lookRow->addStretch(1);
  rb1 = new QRadioButton(QStringLiteral("暗"), looks);
  rb1->setObjectName("rb1");
  rb1->setChecked(true);
  rb2 = new QRadioButton(QStringLiteral("亮"), looks);
  rb2->setObjectName("rb2");
  lookRow->addWidget(rb1);
  lookRow->addWidget(rb2);
  Finding = new TBusyIndicator(looks);
  Finding->setObjectName("Finding");
  Finding->setFixedSize(kBusySize);
  // Its place is kept while it is hidden, so that nothing beside it moves when a run starts.
  QSizePolicy keepPlace = Finding->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  Finding->setSizePolicy(keepPlace);
  Finding->setVisible(false);
  lookRow->addWidget(Finding);
  status->addWidget(line, 1);
  setStatusBar(status);
}

void TsearchForm::SetStatusRows(int rows) {
  statusRows_ = rows;
  statusGrid_->removeWidget(statusCounts_);
  statusGrid_->removeWidget(statusLooks_);
  statusGrid_->addWidget(statusCounts_, 0, 0, Qt::AlignLeft);
  statusGrid_->addWidget(statusLooks_, rows == 1 ? 0 : 1, rows == 1 ? 1 : 0);
  statusGrid_->setColumnStretch(0, rows == 1 ? 0 : 1);
  statusGrid_->setColumnStretch(1, rows == 1 ? 1 : 0);
  statusBar()->setFixedHeight(rows == 1 ? kStatusRowHeight : kStatusTwoRowsHeight);
}

void TsearchForm::ConnectControls() {
  connect(Gobtn, &QToolButton::clicked, this, [this] { GobtnClick(); });
  connect(findtxtedit, &QLineEdit::returnPressed, this, [this] { GobtnClick(); });
  connect(pathedit, &QLineEdit::returnPressed, this, [this] { GobtnClick(); });
  connect(selectdir, &QToolButton::clicked, this, [this] { selectdirClick(); });
  connect(savelist, &QToolButton::clicked, this, [this] { savelistClick(); });
  connect(loadlist, &QToolButton::clicked, this, [this] { loadlistClick(); });
  connect(sg1, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { sg1CellDblClick(index.column(), index.row()); });
  showTimer_.setInterval(kShowIntervalMs);
  connect(&showTimer_, &QTimer::timeout, this, [this] { ShowBatches(); });
  connect(rb1, &QRadioButton::clicked, this, [this] { rb1Click(); });
  connect(rb2, &QRadioButton::clicked, this, [this] { rb2Click(); });
}

int TsearchForm::ToolBarWidth(int rows) const {
  // Each field is at its narrowest as wide as its caption or kFieldMinWidth; on one row it must be
  // able to grow to kFieldOneRowWidth.
  const auto growth = [](const QLabel* caption, const QLineEdit* edit) {
    return std::max(0,
                    kFieldOneRowWidth - std::max(caption->minimumSizeHint().width(), edit->minimumWidth()));
  };
  const QMargins m = panelGrid_->contentsMargins();
  const int gap = panelGrid_->horizontalSpacing(), indent = RowIndent();
  // The groups below the first row start where the path field does; the indent they have in the
  // form arranged now is taken out here.
  const auto unindented = [](const QWidget* group, int width) {
    return width - group->layout()->contentsMargins().left();
  };
  const int where = whereBox_->minimumSizeHint().width();
  const int types = unindented(typesBox_, typesBox_->sizeHint().width());
  const int what = unindented(whatBox_, whatBox_->minimumSizeHint().width());
  int panel = 0;
  if (rows == 1)
    panel = where + gap + types + gap + what + growth(Label3, pathedit) + growth(Label2, findtxtedit);
  else if (rows == 2)
    panel = std::max(where + gap + types, indent + what);
  else
    panel = std::max({where, indent + types, indent + what});
  return m.left() + panel + m.right() + Gobtn->width();
}

int TsearchForm::RowIndent() const { return selectdir->width() + whereBox_->layout()->spacing(); }

void TsearchForm::ArrangeToolBar() {
  const int statusRows = width() >= statusOneRowWidth_ ? 1 : 2;
  if (statusRows != statusRows_) SetStatusRows(statusRows);
  const int rows = width() >= ToolBarWidth(1) ? 1 : width() >= ToolBarWidth(2) ? 2 : 3;
  if (rows != toolBarRows_) SetToolBarRows(rows);
  if (rows != 1) return;
  // Side by side, the path and the keyword group share the room beyond their natural widths
  // equally; it goes to the path and the keyword field. A grid layout makes column widths
  // proportional to their stretch factors, so the factors are the widths wanted.
  const QMargins m = panelGrid_->contentsMargins();
  const int room = width() - Gobtn->width() - m.left() - m.right() - 2 * panelGrid_->horizontalSpacing() -
                   typesBox_->sizeHint().width();
  const int where = whereBox_->sizeHint().width(), what = whatBox_->sizeHint().width();
  const int extra = std::max(0, room - where - what);
  panelGrid_->setColumnStretch(0, where + extra / 2);
  panelGrid_->setColumnStretch(2, what + extra - extra / 2);
}

void TsearchForm::SetToolBarRows(int rows) {
  toolBarRows_ = rows;
  for (QWidget* group : {whereBox_, typesBox_, whatBox_}) panelGrid_->removeWidget(group);
  // One row: the three groups side by side. Two: the keyword group below the other two. Three:
  // each group on a row of its own. Below the first row a group starts where the path field does.
  panelGrid_->addWidget(whereBox_, 0, 0);
  if (rows == 1) {
    panelGrid_->addWidget(typesBox_, 0, 1);
    panelGrid_->addWidget(whatBox_, 0, 2);
  } else if (rows == 2) {
    panelGrid_->addWidget(typesBox_, 0, 1, Qt::AlignLeft);
    panelGrid_->addWidget(whatBox_, 1, 0, 1, 2);
  } else {
    panelGrid_->addWidget(typesBox_, 1, 0, Qt::AlignLeft);
    panelGrid_->addWidget(whatBox_, 2, 0);
  }
  const int indent = RowIndent();
  whatBox_->layout()->setContentsMargins(rows > 1 ? indent : 0, 0, 0, 0);
  typesBox_->layout()->setContentsMargins(rows > 2 ? indent : 0, 0, 0, 0);
  for (int column = 0; column < 3; ++column) panelGrid_->setColumnStretch(column, 0);
  if (rows > 1) panelGrid_->setColumnStretch(0, 1);
  ToolBar1->setFixedHeight(rows * kRowHeight);
}

void TsearchForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ArrangeToolBar();
  RefitToFrame();
}

QRect TsearchForm::FittedGeometry(const QRect& area, const QMargins& frame, const QSize& minimum) {
  const QSize size = kClientSize.boundedTo(area.size().shrunkBy(frame)).expandedTo(minimum);
  // Centre the frame; a window larger than the area keeps its top-left corner inside it.
  const QSize outer = size.grownBy(frame);
  const QPoint corner(std::max(area.left(), area.left() + (area.width() - outer.width()) / 2),
                      std::max(area.top(), area.top() + (area.height() - outer.height()) / 2));
  return QRect(corner + QPoint(frame.left(), frame.top()), size);
}

void TsearchForm::FitToScreen() {
  const QScreen* s = screen();
  if (!s) return;
  fittedFrame_ = frameMargins();
  const QRect client = FittedGeometry(s->availableGeometry(), fittedFrame_, minimumSize());
  if (fittedFrame_.isNull()) {
    // No frame told yet: a window manager that frames the window once it is mapped puts the
    // frame's top-left corner where the client area would be (a frame placed around the client
    // area would start above the area's top edge), and the frame told then fits it again.
    resize(client.size());
    move(client.topLeft());
  } else {
    // The client area's own place: it lands there whatever frame the platform thinks it has.
    setGeometry(client);
  }
}

void TsearchForm::RefitToFrame() {
  if (!placed_ || frameFitted_) return;
  const QMargins frame = frameMargins();
  if (frame.isNull()) return;  // not told yet (or a window without a frame)
  frameFitted_ = true;
  frameWatch_.stop();
  // A window the user has maximized meanwhile keeps what the window manager made of it.
  if (frame != fittedFrame_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) FitToScreen();
}

void TsearchForm::showEvent(QShowEvent* event) {
  // The frame's size is known once the window has its platform window: place it again with it.
  if (!placed_ && !event->spontaneous()) {
    placed_ = true;
    FitToScreen();
    // A window manager that frames the window after it is mapped tells the frame by moving it,
    // or says nothing of it (the client area keeps its place): the frame is looked at every
    // kFrameWatchMs until it is known, for as long as a loaded window manager may take.
    frameWatchTicks_ = 0;
    frameWatch_.start();
  }
  QMainWindow::showEvent(event);
}

void TsearchForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  RefitToFrame();
}

void TsearchForm::ApplyLook(const QString& resource) {
  QFile f(resource);
  if (f.open(QIODevice::ReadOnly)) setStyleSheet(QString::fromUtf8(f.readAll()));
}

void TsearchForm::rb1Click() { ApplyLook(":/kwsearch/styles/dark.qss"); }
void TsearchForm::rb2Click() { ApplyLook(":/kwsearch/styles/light.qss"); }

void TsearchForm::SetGobtnImage(int image) {
  gobtnImage_ = image;
  Gobtn->setIcon(images_[image]);
}

void TsearchForm::StopRun() {
  stopfind_ = true;
  stopRequested_ = true;
  // The file in hand is finished first, which may take a while: show at once that the stop is
  // under way, until the worker has ended.
  Gobtn->setEnabled(false);
  Gobtn->setToolTip(QStringLiteral("正在停止…"));
  runState_->setText(QStringLiteral("正在停止…"));
}

void TsearchForm::GobtnClick() {
  if (gobtnImage_ != 1) {  // a run is under way: this is the stop button
    if (!stopRequested_) StopRun();
    return;
  }
  bool anyTicked = false;
  for (QCheckBox* box : typeBoxes_) anyTicked = anyTicked || box->isChecked();
  if (!anyTicked) {
    messageBox(QStringLiteral("没有勾选文件类型！"));
    return;
  }
  const QString findtxt = findtxtedit->text();
  if (NoKeywords(ToU16(findtxt))) {
    messageBox(QStringLiteral("没有输入要查找的文本！"));
    return;
  }
  std::unique_ptr<TFileList> list;
  std::string masks;
  std::string folder;  // the folder's bytes
  if (onlylist->isChecked()) {
    if (hits_->rowCount() == 0) {
      messageBox(QStringLiteral("没有可搜索的列表！"));
      return;
    }
    list = std::make_unique<TFileList>();
    for (int r = 0; r < hits_->rowCount(); ++r) list->push_back(RowPath(r));
  } else {
    folder = FolderFromField();
    if (folder.empty()) {
      messageBox(QStringLiteral("没有选择文件夹！"));
      return;
    }
    std::string why;
    switch (CheckFolder(folder, &why)) {
      case TFolderState::Readable:
        break;
      case TFolderState::Missing:
        warningBox(QStringLiteral("文件夹不存在：%1").arg(ShownName(folder)));
        return;
      case TFolderState::NotAFolder:
        warningBox(QStringLiteral("不是文件夹：%1").arg(ShownName(folder)));
        return;
      case TFolderState::Unreadable:
        warningBox(QStringLiteral("无法读取文件夹：%1（%2）").arg(ShownName(folder), ShownName(why)));
        return;
    }
    QStringList ticked;
    for (QCheckBox* box : typeBoxes_)
      if (box->isChecked()) ticked << box->text();
    masks = ticked.join(QLatin1Char(',')).toStdString();
  }
  hits_->Clear();
  beginfinding();
  stopfind_ = false;
  worker_ = std::make_unique<TMyThread>(std::move(list), std::filesystem::path(folder), masks, ToU16(findtxt),
                                        routines_, handover_, *this, stopfind_);
  worker_->Start();
}

std::string TsearchForm::FolderFromField() const {
  const QString text = pathedit->text();
  // A folder pasted from a file manager may come as a URL (its path's bytes "%HH" each where they
  // are not UTF-8) or with a line end.
  if (text.trimmed().startsWith(QLatin1String("file://"))) {
    const QUrl url(text.trimmed());
    if (!url.host().isEmpty()) return url.toLocalFile().toStdString();
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  }
  // The field shows a path as the grid does (a byte that is not UTF-8 as \xHH, a backslash as \\):
  // it is read back by the same rule. Blanks around it are kept only when they are part of a
  // folder's name.
  std::string folder = UnescapedPath(text.toStdString());
  std::error_code ec;
  if (text != text.trimmed() && !std::filesystem::is_directory(folder, ec))
    folder = UnescapedPath(text.trimmed().toStdString());
  return folder;
}

void TsearchForm::beginfinding() {
  unlisted_.clear();
  for (TNamed& files : told_) files.clear();
  stopRequested_ = false;
  runState_->clear();
  Label5->setText("0");
  Label7->setText("0");
  Label9->setText("0");
  runFiles_ = runFinishes_ = -1;
  showTimer_.start();
  Panel4->setEnabled(false);
  SetGobtnImage(2);
  Gobtn->setToolTip(QStringLiteral("停止"));
  Finding->setVisible(true);
  Finding->setRunning(true);
}

void TsearchForm::endfinding() {
  // The last batch came just before: the rows and counters are shown whole.
  showTimer_.stop();
  ShowBatches();
  setUpdatesEnabled(false);
  Finding->setRunning(false);
  Panel4->setEnabled(true);
  SetGobtnImage(1);
  Gobtn->setEnabled(true);
  Gobtn->setToolTip(QStringLiteral("开始"));
  Finding->setVisible(false);
  runState_->setText(stopRequested_ ? QStringLiteral("搜索已停止") : QString());
  stopRequested_ = false;
  setUpdatesEnabled(true);
  // The worker is still inside this hand-over; its thread ends right after it. It is joined from
  // the event loop (a new run may have started by then: it is a different object), then a close
  // that waited for the run goes ahead.
  finished_.push_back(std::move(worker_));
  QTimer::singleShot(
      0, this, [this, unlisted = std::exchange(unlisted_, {}), told = std::exchange(told_, {})]() mutable {
        finished_.clear();
        if (closeRequested_) {
          close();
          emit runEnded();
          return;
        }
        ReportUnsearched(std::move(unlisted), std::move(told));
        // The keyboard goes back to the keyword field, as before the run (the
        // tool bar was disabled meanwhile, and a message took the focus).
        findtxtedit->setFocus(Qt::OtherFocusReason);
        emit runEnded();
      });
}

void TsearchForm::ReportUnsearched(TNamed unlisted, TToldFiles told) {
  // Each kind: what it is with its count in the summary, then every one of them by name with the
  // reason, one a line, in the list (whose lines are made as they are shown). The kinds of the
  // files are those search_tree -v tells, in their order (NoticeWords).
  QStringList heads;
  std::vector<TReportGroup> groups;
  const auto add = [&](const QString& head, TNamed& items) {
    if (items.empty()) return;
    const QString counted = head.arg(items.size());
    heads << counted;
    groups.push_back({counted, std::move(items)});
  };
  add(QStringLiteral("有 %1 个文件夹无法列出，其中的文件未被搜索："), unlisted);
  for (TNotice kind : kNotices)
    add(QString::fromUtf8(NoticeWords(kind).head), told[static_cast<size_t>(kind)]);
  if (groups.empty()) return;
  reportBox(heads.join(QLatin1Char('\n')), TReportLines(std::move(groups)));
}

// A reason names paths as the routines had them, as bytes (`Cannot open file "PATH": ...`): it is
// shown by the rule of the name beside it (ShownName), as search_tree -v prints it, so that a byte
// that is not UTF-8 in it is no U+FFFD and a backslash shows as the name's does.
void TsearchForm::notlisted(const std::filesystem::path& folder, const std::string& why) {
  unlisted_.emplace_back(ShownName(folder.native()), ShownName(why));
}

void TsearchForm::notsearched(const std::filesystem::path& file, const std::string& why) {
  told_[static_cast<size_t>(TNotice::NotRead)].emplace_back(ShownName(file.native()), ShownName(why));
}

void TsearchForm::readtold(TNotice kind, const std::filesystem::path& file, const std::string& what) {
  told_[static_cast<size_t>(kind)].emplace_back(ShownName(file.native()), ShownName(what));
}

void TsearchForm::showfilecounts(int32_t filecounts) {
  runFiles_ = filecounts;
  if (!showTimer_.isActive()) ShowBatches();
}
void TsearchForm::showfinishes(int32_t finishes) {
  runFinishes_ = finishes;
  if (!showTimer_.isActive()) ShowBatches();
}
void TsearchForm::showmessage(const std::u16string& text) {
  // The rows found before the message came are in view while it waits for the user.
  ShowBatches();
  messageBox(FromU16(text));
}

void TsearchForm::ShowBatches() {
  const int before = hits_->rowCount();
  hits_->Flush();
  if (hits_->rowCount() != before) Label5->setText(QString::number(hits_->rowCount()));
  if (runFiles_ >= 0) Label7->setText(QString::number(std::exchange(runFiles_, -1)));
  if (runFinishes_ >= 0) Label9->setText(QString::number(std::exchange(runFinishes_, -1)));
}

QString TsearchForm::SizeText(uint64_t n, const QLocale& locale) {
  return app::SizeText(n, locale.decimalPoint());
}

namespace {

// Starts `opener` on a file given by its bytes. QProcess hands a program its arguments as the UTF-8
// of text, in which a name's bytes that are not UTF-8 cannot be written (they became U+FFFD and
// named no file): the child QProcess makes, once it has set up its standard files, runs the opener
// itself with the path's own bytes. Should that fail, the child goes on to QProcess's own start of
// the same program, which fails alike and is told as a failed start.
void StartOpener(QProcess& process, const QStringList& opener, const std::string& file) {
  struct TArguments {
    std::string program;
    std::vector<std::string> texts;
    std::vector<char*> argv;
  };
  const QString program = opener.front();
  // Found as QProcess finds it: a name without "/" along PATH.
  const QString found =
      program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  auto args = std::make_shared<TArguments>();
  args->program = (found.isEmpty() ? program : found).toStdString();
  args->texts.push_back(args->program);
  for (const QString& arg : opener.mid(1)) args->texts.push_back(arg.toStdString());
  args->texts.push_back(file);
  for (std::string& text : args->texts) args->argv.push_back(text.data());
  args->argv.push_back(nullptr);
  // Only what may run between fork and exec: execv, with what was made before.
  process.setChildProcessModifier([args] { ::execv(args->program.c_str(), args->argv.data()); });
  process.start(program, opener.mid(1) << QString::fromStdString(file));
}

}  // namespace

std::string TsearchForm::RowPath(int row) const { return hits_->Path(row); }

void TsearchForm::addlist(const THit& hit) { addlists(THitList{hit}); }

void TsearchForm::addlists(const THitList& hits) {
  if (hits.empty()) return;
  // The file's size and time come with the hit, as its routine found them (no file is looked up
  // here); their texts are made only when a row is painted.
  for (const THit& hit : hits) hits_->Append(hit.file.native(), hits_->total() + 1, hit.facts);
  if (!showTimer_.isActive()) ShowBatches();
}

void TsearchForm::selectdirClick() {
  const QString dir = pickFolder(lastdir_);
  if (dir.isEmpty()) return;
  // Shown as the field reads it back (UnescapedPath): a backslash in a folder's name as \\.
  pathedit->setText(QString::fromStdString(EscapedPath(dir.toStdString())));
  lastdir_ = dir;
}

QString TsearchForm::ProposedListName(const QString& findtxt) {
  // A file name takes at most 255 bytes (NAME_MAX of the usual file systems): the keywords go into
  // the name as far as they fit beside its head and its tail, cut where a character ends (a keyword
  // text of 100 KB made a name that no folder takes, and the save failed). ".TXT" and ".CSV", which
  // the type change puts in its place, are as long.
  constexpr qsizetype kNameMaxBytes = 255;
  const QString head = QStringLiteral("包含"), tail = QStringLiteral("的文件列表.TXT");
  // A "/" would make the name a path into a folder that is not there, a NUL or a line break a name
  // no dialog shows whole: each becomes "_" as a comma does.
  QString keys = findtxt;
  for (QChar& c : keys)
    if (c == QLatin1Char(',') || c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F)
      c = QLatin1Char('_');
  const qsizetype room = kNameMaxBytes - head.toUtf8().size() - tail.toUtf8().size();
  qsizetype bytes = 0, cut = 0;
  while (cut < keys.size()) {
    const char16_t c = keys[cut].unicode();
    const bool pair = QChar::isHighSurrogate(c) && cut + 1 < keys.size() && keys[cut + 1].isLowSurrogate();
    // UTF-8 bytes of the character; a lone surrogate is written as one of three bytes at most.
    const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + width > room) break;
    bytes += width;
    cut += pair ? 2 : 1;
  }
  return head + keys.left(cut) + tail;
}

QString TsearchForm::ListDialogFilter() const {
  return QStringLiteral("TXT文本文件 (*.TXT);;CSV文件 (*.CSV)");
}

void TsearchForm::savedlgTypeChange(QFileDialog& dialog, const QString& filter) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\((\\*[^)]*)\\)")).match(filter);
  if (!m.hasMatch()) return;
  const QString ext = m.captured(1).mid(1);  // "*.CSV" -> ".CSV"
  // A name typed without an extension takes the chosen type's, not the one the dialog began with.
  dialog.setDefaultSuffix(ext.mid(1));
  const QString current = dialog.selectedFiles().value(0);
  dialog.selectFile(QFileInfo(current).completeBaseName() + ext);
}

void TsearchForm::savelistClick() {
  if (hits_->rowCount() == 0) {
    messageBox(QStringLiteral("没有可保存的列表"));
    return;
  }
  TSaveListDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(ListDialogFilter().split(";;"));
  dialog.selectNameFilter(dialog.nameFilters().value(0));
  dialog.setDefaultSuffix("TXT");
  dialog.selectFile(ProposedListName(findtxtedit->text()));
  connect(&dialog, &QFileDialog::filterSelected, this,
          [this, &dialog](const QString& filter) { savedlgTypeChange(dialog, filter); });
  if (!execDialog(dialog)) return;
  const QString target = dialog.selectedFiles().value(0);
  if (!target.isEmpty()) WriteListFile(target);
}

void TsearchForm::loadlistClick() {
  QFileDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(ListDialogFilter().split(";;"));
  dialog.selectNameFilter(dialog.nameFilters().value(0));
  dialog.setDefaultSuffix("TXT");
  if (!execDialog(dialog)) return;
  const QString source = dialog.selectedFiles().value(0);
  if (!source.isEmpty()) ReadListFile(source);
}

void TsearchForm::WriteListFile(const QString& fileName) const {
  // The path from the row's bytes; the other fields as the grid shows them.
  const auto cell = [this](int r, int c) { return ToU16(hits_->Text(r, c)); };
  std::string text;
  for (int r = 0; r < hits_->rowCount(); ++r)
    text += ListFileLine(cell(r, 0), RowPath(r), cell(r, 2), cell(r, 3));
  QFile f(fileName);
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    warningBox(
        QStringLiteral("无法保存列表文件“%1”：%2").arg(ShownName(fileName.toStdString()), f.errorString()));
}

void TsearchForm::ReadListFile(const QString& fileName) {
  // Opened without waiting (a FIFO without a writer would block the window for ever) and read
  // only when it is a regular file; Qt's file gives the reason of any other failure in Chinese.
  const kws::RegularFile opened(ToPath(fileName));
  const auto cannotRead = [&](const QString& why) {
    warningBox(QStringLiteral("无法读取列表文件“%1”：%2").arg(ShownName(fileName.toStdString()), why));
  };
  if (opened.state() == kws::RegularFile::State::NotRegular) {
    cannotRead(QStringLiteral("它不是普通文件（而是命名管道、套接字或设备）"));
    return;
  }
  QFile f(fileName);
  QByteArray bytes;
  if (opened.ok() ? f.open(opened.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
                  : f.open(QIODevice::ReadOnly))
    bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    cannotRead(f.errorString());
    return;
  }
  const std::optional<TListText> list =
      ReadListBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!list) {
    warningBox(QStringLiteral("无法调入列表文件“%1”：它既不是保存的列表，也不是每行一个完整路径的列表")
                   .arg(ShownName(fileName.toStdString())));
    return;
  }
  hits_->Clear();
  for (const TListRow& row : list->rows) {
    // A list of paths alone: the size and time are the file's, as for a hit.
    if (row.pathOnly)
      hits_->Append(row.path, static_cast<int>(row.line), HitFileFacts(std::filesystem::path(row.path)));
    else
      hits_->AppendTexts(row.path, static_cast<int>(row.line), FromU16(row.size), FromU16(row.time));
  }
  hits_->Flush();
  // The counters were the last run's.
  for (QLabel* value : {Label5, Label7, Label9}) value->clear();
  if (list->skippedLines == 0) return;
  // The lines that hold something and gave no row are counted; the first few are told by line,
  // with why, and the rest by their count.
  // One arg() for both: a "%2" in the file's name stays as it is.
  TReportGroup group{QStringLiteral("列表文件“%1”中有 %2 行未调入：")
                         .arg(ShownName(fileName.toStdString()), QString::number(list->skippedLines)),
                     {}};
  group.items.reserve(list->skipped.size() + 1);
  size_t told = 0;
  for (const TSkippedLine& line : list->skipped) {
    told += static_cast<size_t>(line.lines);
    group.items.emplace_back(
        line.lines == 1 ? QStringLiteral("第 %1 行").arg(line.line)
                        : QStringLiteral("第 %1 至 %2 行").arg(line.line).arg(line.line + line.lines - 1),
        line.why == TSkippedLine::TWhy::QuoteNotClosed ? QStringLiteral("引号没有闭合")
        : line.why == TSkippedLine::TWhy::NulInPath ? QStringLiteral("路径中有 NUL 字节，文件名中不会有它")
        : line.why == TSkippedLine::TWhy::EmptyPath
            ? QStringLiteral("路径为空，不指向任何文件")
            : QStringLiteral("只有 %1 个字段，一行应有序号、路径、大小、时间 4 个字段").arg(line.fields));
  }
  if (told < list->skippedLines)
    group.items.emplace_back(QStringLiteral("其余 %1 行").arg(list->skippedLines - told),
                             QStringLiteral("不再逐行列出"));
  const QString summary = group.head;
  std::vector<TReportGroup> groups;
  groups.push_back(std::move(group));
  reportBox(summary, TReportLines(std::move(groups)));
}

void TsearchForm::sg1CellDblClick(int, int row) {
  if (row < 0 || row >= hits_->rowCount()) return;
  // The row's bytes, made whole against the working folder (a folder typed as a relative path).
  const std::string path = RowPath(row);
  std::error_code ec;
  const std::string file = path.empty() ? path : std::filesystem::absolute(path, ec).native();
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    warningBox(QStringLiteral("文件不存在：%1").arg(ShownName(path)));
    return;
  }
  // The opener's exit status tells whether an application took the file; it may run as long as the
  // application does, so the window does not wait for it. Its output goes nowhere, so that an
  // application it leaves running never writes into a closed pipe. xdg-open outside a desktop
  // environment runs the application itself and waits for it, and ends with a failure when the
  // application does (closed by its user with a status other than 0): an end past
  // openerSettleMs is that application's own, not a failure to open.
  QElapsedTimer started;
  started.start();
  auto* process = new QProcess(this);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  const auto notOpened = [this, file] {
    warningBox(QStringLiteral("没有可以打开此文件的应用程序：%1").arg(ShownName(file)));
  };
  connect(process, &QProcess::finished, this,
          [this, process, notOpened, started, file](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if ((status == QProcess::NormalExit && code == 0) || started.elapsed() >= openerSettleMs) return;
            if (status == QProcess::NormalExit && code == kOpenerFileMissing)
              warningBox(QStringLiteral("文件不存在：%1").arg(ShownName(file)));
            else
              notOpened();
          });
  connect(process, &QProcess::errorOccurred, this, [process, notOpened](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    notOpened();
  });
  if (opener.isEmpty()) {
    notOpened();
    process->deleteLater();
    return;
  }
  StartOpener(*process, opener, file);
}

void TsearchForm::closeEvent(QCloseEvent* event) {
  if (worker_) {
    // Ask the run to stop and close once the worker has handed back the idle state.
    if (!stopRequested_) StopRun();
    closeRequested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace kws::app
