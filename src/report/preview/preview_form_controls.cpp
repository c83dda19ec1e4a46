// Building the preview window's controls (the toolbar, the page area with
// its scroll bars and page buttons, the status line, the zoom menu) and
// which toolbar buttons a report shows.
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "report/pages/report_actions.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_form_parts.h"

namespace talven {

using preview::kLargeChange;
using preview::kSmallChange;
using preview::Text;

namespace {

// The toolbar's small pictures, drawn so that they look alike in every style.
enum class Glyph { Zoom, Print, PageSetup, Find };

// Draws a 20×20 picture on a transparent background. Zoom and Find share the magnifier shape and
// differ only in the lens fill.
QIcon GlyphIcon(Glyph glyph) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(40, 40, 40);
  switch (glyph) {
    case Glyph::Zoom:
    case Glyph::Find:
      p.setPen(QPen(ink, 2));
      p.setBrush(glyph == Glyph::Zoom ? QColor(200, 225, 255) : QColor(255, 250, 200));
      p.drawEllipse(QRectF(3, 3, 10, 10));
      // The handle is drawn thicker and with a round cap, from the lens edge outward.
      p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
      break;
    case Glyph::Print:
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 2.5, 9, 6));
      p.setBrush(QColor(170, 170, 170));
      p.drawRoundedRect(QRectF(2.5, 8.5, 15, 7), 1.5, 1.5);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 13.5, 9, 4));
      p.setPen(QPen(QColor(0, 150, 0), 1));
      p.drawPoint(QPointF(15, 10.5));
      break;
    // A white sheet with a dashed rectangle inside it.
    case Glyph::PageSetup:
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 1.5, 12, 17));
      p.setPen(QPen(QColor(60, 110, 200), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(5.5, 3.5, 8, 13));
      break;
  }
  return QIcon(pixmap);
}

// Every toolbar button is built the same way: text beside the icon, raised only under the mouse,
// and NoFocus so that no button takes keyboard focus away from the window's key handling.
QToolButton* ToolButton(QWidget* parent, const char* name, const QIcon& icon, const char* caption, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(icon);
  b->setIconSize(QSize(20, 20));
  b->setText(Text(caption));
  b->setToolTip(Text(hint));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A layout without margins, its items `spacing` apart.
template <typename Layout>
Layout* Tight(Layout* layout, int spacing = 0) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// A sunken vertical line with a fixed width of 8 pixels.
QFrame* Separator(QWidget* parent, const char* name) {
  auto* s = new QFrame(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setFrameShape(QFrame::VLine);
  s->setFrameShadow(QFrame::Sunken);
  s->setFixedWidth(8);
  return s;
}

// Both bars span 0..32000. Their single and page steps are the kSmallChange and kLargeChange that
// HandleKey moves them by for the arrow and Page keys.
QScrollBar* ScrollBar(Qt::Orientation orientation, QWidget* parent, const char* name) {
  auto* bar = new QScrollBar(orientation, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setSingleStep(kSmallChange);
  bar->setPageStep(kLargeChange);
  bar->setRange(0, 32000);
  bar->setFocusPolicy(Qt::NoFocus);
  return bar;
}

// A greyed button shows its picture grey until the mouse is over it.
class GreyedButtons : public QObject {
 public:
  using QObject::QObject;
  // Stores the button's current icon as its normal picture, then watches the button and greys it
  // at once.
  void Add(QToolButton* button) {
    normal_.push_back({button, button->icon()});
    button->installEventFilter(this);
    Grey(button, true);
  }

 protected:
  // The mouse entering the button restores its picture and leaving greys it again. Returning false
  // lets the button still handle these events itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter) Grey(static_cast<QToolButton*>(watched), false);
    else if (event->type() == QEvent::Leave) Grey(static_cast<QToolButton*>(watched), true);
    return false;
  }

 private:
  // Finds the button's stored entry. The grey picture is the stored icon's Disabled-mode pixmap at
  // the button's icon size, and un-greying puts the stored icon back.
  void Grey(QToolButton* button, bool grey) {
    for (const auto& [b, icon] : normal_) {
      if (b != button) continue;
      b->setIcon(grey ? QIcon(icon.pixmap(b->iconSize(), QIcon::Disabled)) : icon);
    }
  }
  std::vector<std::pair<QToolButton*, QIcon>> normal_;
};

}  // namespace

// The order matters here. The page area returns the vertical bar's width, which the status line
// needs, and the constructor installs its key filter only on the children that exist once this
// function returns.
void TfrPreviewForm::BuildControls() {
  setObjectName(QStringLiteral("TfrPreviewForm"));
  setWindowTitle(Text("预览"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  // RestorePosition reads this geometry as the fallback for any stored position value that is
  // missing.
  resize(800, 600);

  auto* layout = Tight(new QVBoxLayout(this));
  BuildToolBar(*layout);

  PreviewPanel = new QWidget(this);
  PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
  auto* previewLayout = Tight(new QVBoxLayout(PreviewPanel));
  // Stretch 1 gives all extra height to the pages, so the toolbar keeps its own height.
  layout->addWidget(PreviewPanel, 1);
  const int barExtent = BuildPageArea(*previewLayout);
  BuildStatusLine(*previewLayout, barExtent);

  BuildZoomMenu();
  ConnectControls();
}

void TfrPreviewForm::BuildToolBar(QVBoxLayout& layout) {
  ToolBar = new QFrame(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setFrameShape(QFrame::StyledPanel);
  ToolBar->setFrameShadow(QFrame::Raised);
  auto* barLayout = new QHBoxLayout(ToolBar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  Panel1 = new QFrame(ToolBar);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = Tight(new QHBoxLayout(Panel1), 1);
  barLayout->addWidget(Panel1);
  // The stretch after Panel1 keeps the buttons on the left.
  barLayout->addStretch();

  QStyle* s = style();
  ZoomBtn = ToolButton(Panel1, "ZoomBtn", GlyphIcon(Glyph::Zoom), "100%", "放缩");
  ZoomBtn->setMinimumWidth(76);
  frTBSeparator1 = Separator(Panel1, "frTBSeparator1");
  LoadBtn = ToolButton(Panel1, "LoadBtn", s->standardIcon(QStyle::SP_DialogOpenButton), "打开", "打开报表");
  SaveBtn = ToolButton(Panel1, "SaveBtn", s->standardIcon(QStyle::SP_DialogSaveButton), "保存", "保存报表");
  PrintBtn = ToolButton(Panel1, "PrintBtn", GlyphIcon(Glyph::Print), "打印", "打印报表");
  PageSetupBtn = ToolButton(Panel1, "PageSetupBtn", GlyphIcon(Glyph::PageSetup), "页面设置", "页面设置");
  frTBSeparator2 = Separator(Panel1, "frTBSeparator2");
  FindBtn = ToolButton(Panel1, "FindBtn", GlyphIcon(Glyph::Find), "查找", "查找文本");
  HelpBtn = ToolButton(Panel1, "HelpBtn", s->standardIcon(QStyle::SP_DialogHelpButton), "帮助", "显示帮助");
  frTBSeparator3 = Separator(Panel1, "frTBSeparator3");
  ExitBtn = ToolButton(Panel1, "ExitBtn", s->standardIcon(QStyle::SP_DialogCloseButton), "关闭", "关闭预览");
  // The buttons appear left to right in the order they are added here.
  for (QWidget* w : std::initializer_list<QWidget*>{ZoomBtn, frTBSeparator1, LoadBtn, SaveBtn, PrintBtn, PageSetupBtn,
                                                     frTBSeparator2, FindBtn, HelpBtn, frTBSeparator3, ExitBtn})
    panelLayout->addWidget(w);
  layout.addWidget(ToolBar);
}

// The pages with the vertical bar right of them and the page buttons under
// it, 16 pixels each; gives the bar's width.
int TfrPreviewForm::BuildPageArea(QVBoxLayout& previewLayout) {
  ScrollBox1 = new QWidget(PreviewPanel);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  auto* boxLayout = Tight(new QHBoxLayout(ScrollBox1));
  PBox = new TfrPBox(*this, ScrollBox1);
  boxLayout->addWidget(PBox, 1);

  RPanel = new QWidget(ScrollBox1);
  RPanel->setObjectName(QStringLiteral("RPanel"));
  VScrollBar = ScrollBar(Qt::Vertical, RPanel, "VScrollBar");
  // The vertical bar's natural width sets the width of the right column and of the page buttons.
  // It is also the spacing after the horizontal bar, so that bar ends where the column begins.
  const int barExtent = VScrollBar->sizeHint().width();
  RPanel->setFixedWidth(barExtent);
  auto* rLayout = Tight(new QVBoxLayout(RPanel));
  PgUp = new QToolButton(RPanel);
  PgUp->setObjectName(QStringLiteral("PgUp"));
  PgUp->setArrowType(Qt::UpArrow);
  PgDown = new QToolButton(RPanel);
  PgDown->setObjectName(QStringLiteral("PgDown"));
  PgDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {PgUp, PgDown}) {
    b->setFixedSize(barExtent, 16);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
  }
  PgUp->setToolTip(Text("上一页"));
  PgDown->setToolTip(Text("下一页"));
  rLayout->addWidget(VScrollBar, 1);
  // A one-pixel gap between the bar and the page buttons.
  rLayout->addSpacing(1);
  rLayout->addWidget(PgUp);
  rLayout->addWidget(PgDown);
  boxLayout->addWidget(RPanel);
  previewLayout.addWidget(ScrollBox1, 1);
  return barExtent;
}

// Under the pages: the horizontal bar, then the page and the link hint.
void TfrPreviewForm::BuildStatusLine(QVBoxLayout& previewLayout, int barExtent) {
  BPanel = new QWidget(PreviewPanel);
  BPanel->setObjectName(QStringLiteral("BPanel"));
  auto* bLayout = Tight(new QVBoxLayout(BPanel));
  auto* hRow = new QHBoxLayout;
  hRow->setSpacing(0);
  HScrollBar = ScrollBar(Qt::Horizontal, BPanel, "HScrollBar");
  hRow->addWidget(HScrollBar, 1);
  // Without this space the horizontal bar would run under the vertical bar's column.
  hRow->addSpacing(barExtent);
  bLayout->addLayout(hRow);
  auto* status = new QHBoxLayout;
  status->setContentsMargins(0, 1, 0, 1);
  status->setSpacing(2);
  Label1 = new QLabel(BPanel);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(BPanel);
  Label2->setObjectName(QStringLiteral("Label2"));
  for (QLabel* l : {Label1, Label2}) {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setIndent(4);
    l->setMinimumHeight(20);
  }
  // Label1 keeps a fixed 110 pixels and Label2 takes the rest of the row.
  Label1->setFixedWidth(110);
  status->addWidget(Label1);
  status->addWidget(Label2, 1);
  bLayout->addLayout(status);
  previewLayout.addWidget(BPanel);
}

// The zoom menu; its editing entries need a report designer, which this
// program has not, and stay hidden.
void TfrPreviewForm::BuildZoomMenu() {
  ProcMenu = new QMenu(this);
  ProcMenu->setObjectName(QStringLiteral("ProcMenu"));
  ZoomGroup = new QActionGroup(this);
  // ExclusiveOptional keeps at most one zoom entry checked but also allows none to be checked.
  ZoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // Tags 1, 2 and 3 are the zoom modes and the other tags are percentages, which is how ChooseZoom
  // tells them apart. For example, "页宽(&P)" sends 1 and "75%" sends 75.
  const std::pair<const char*, int> items[] = {{"200%", 200}, {"150%", 150}, {"100%", 100}, {"75%", 75},
                                               {"50%", 50},   {"25%", 25},   {"10%", 10},   {"页宽(&P)", 1},
                                               {"全页(&W)", 2}, {"双页(&T)", 3}};
  for (const auto& [caption, tag] : items) {
    QAction* a = ProcMenu->addAction(Text(caption));
    a->setCheckable(true);
    a->setData(tag);
    // 100% starts checked, matching the zoom button's initial caption "100%".
    a->setChecked(tag == 100);
    ZoomGroup->addAction(a);
    // The tag is copied because a structured binding cannot be captured by a lambda before C++20.
    const int t = tag;
    connect(a, &QAction::triggered, this, [this, t] { ChooseZoom(t); });
  }
  N5 = ProcMenu->addSeparator();
  EditPageItem = ProcMenu->addAction(QStringLiteral("Edit page..."));
  AddPageItem = ProcMenu->addAction(QStringLiteral("Add page"));
  RemovePageItem = ProcMenu->addAction(QStringLiteral("Remove page"));
  for (QAction* a : {N5, EditPageItem, AddPageItem, RemovePageItem}) a->setVisible(false);
}

void TfrPreviewForm::ConnectControls() {
  connect(ZoomBtn, &QToolButton::clicked, this, [this] { ZoomBtnClick(); });
  connect(LoadBtn, &QToolButton::clicked, this, [this] { LoadBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  connect(PrintBtn, &QToolButton::clicked, this, [this] { PrintBtnClick(); });
  connect(PageSetupBtn, &QToolButton::clicked, this, [this] { PageSetupBtnClick(); });
  connect(FindBtn, &QToolButton::clicked, this, [this] { FindBtnClick(); });
  connect(HelpBtn, &QToolButton::clicked, this, [this] { HelpBtnClick(); });
  connect(ExitBtn, &QToolButton::clicked, this, [this] { ExitBtnClick(); });
  connect(PgUp, &QToolButton::clicked, this, [this] { PrevPage(); });
  connect(PgDown, &QToolButton::clicked, this, [this] { NextPage(); });
  connect(VScrollBar, &QScrollBar::valueChanged, this, [this](int v) { VScrolled(v); });
  connect(HScrollBar, &QScrollBar::valueChanged, this, [this](int v) { HScrolled(v); });
  // The bars already start at 0, so these calls leave the value unchanged and valueChanged is not
  // emitted.
  HScrollBar->setValue(0);
  VScrollBar->setValue(0);
}

void TfrPreviewForm::ApplyButtons() {
  if (report_ == nullptr) return;
  const int buttons = report_->PreviewButtons;
  // Each button shows only when its bit is set in PreviewButtons.
  const auto show = [buttons](QWidget* w, int bit) { w->setVisible((buttons & bit) != 0); };
  show(ZoomBtn, pbZoom);
  frTBSeparator1->setVisible((buttons & pbZoom) != 0);
  show(LoadBtn, pbLoad);
  show(SaveBtn, pbSave);
  show(PrintBtn, pbPrint);
  show(PageSetupBtn, pbPageSetup);
  show(FindBtn, pbFind);
  // The toolbar sits in this window, so help and exit may show.
  show(HelpBtn, pbHelp);
  show(ExitBtn, pbExit);
  // The separator before Help shows when either Find or Help is set; for example, Find alone still
  // shows it.
  frTBSeparator3->setVisible((buttons & (pbFind | pbHelp)) != 0);

  const TfrReportActions& actions = ReportActions();
  // An empty entry counts as unavailable, so HasPrinters is called only when it is set.
  const bool printers = actions.HasPrinters && actions.HasPrinters();
  // A print dialog entry is needed only when the report shows the dialog. With ShowPrintDialog
  // false, printers present and PrintPrepared set, the button is enabled even without a
  // PrintDialog entry.
  const bool canPrint = printers && actions.PrintPrepared && (!report_->ShowPrintDialog || actions.PrintDialog);
  PrintBtn->setEnabled(canPrint);
  PageSetupBtn->setEnabled(canPrint && static_cast<bool>(actions.PageSetup));

  for (QAction* a : {N5, EditPageItem, AddPageItem, RemovePageItem}) a->setVisible(false);

  // Only the three whole-page settings change the engine-wide zoom mode; any other InitialZoom
  // leaves the current mode. Connect runs this before ResetView, which loads that shared zoom.
  switch (report_->InitialZoom) {
    case pzPageWidth: EngineZoomState().Mode = zmPageWidth; break;
    case pzOnePage: EngineZoomState().Mode = zmOnePage; break;
    case pzTwoPages: EngineZoomState().Mode = zmTwoPages; break;
    default: break;
  }

  // The findChild check means repeated calls, one per Connect, add only a single GreyedButtons.
  if (report_->GrayedButtons && findChild<GreyedButtons*>() == nullptr) {
    auto* greyed = new GreyedButtons(this);
    for (QToolButton* b : {ZoomBtn, LoadBtn, SaveBtn, PrintBtn, PageSetupBtn, FindBtn, HelpBtn, ExitBtn}) greyed->Add(b);
  }
}

}  // namespace talven
