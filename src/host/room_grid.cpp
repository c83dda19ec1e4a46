/*
 * Shows List_Set in a QTableView through RoomGridModel, which maps each grid column to a data set
 * field by name and observes the list. A cursor move repaints only the row indicator and makes the
 * view follow; any other change resets the model. RoomGrid turns header clicks, Ctrl releases and
 * focus loss into SortMarking calls, and turns a new current row into a move of the list's cursor.
 * Its following_ flag stops a selection made while following the cursor from moving the cursor
 * again. CutCellTips, installed on the viewport, shows a cell's full text as a tooltip only when
 * CutCellTip finds the text cut short.
 */
#include "host/room_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include "base/error.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "rooms/room_list.h"

namespace talven {

RoomGridModel::RoomGridModel(DataSet& list, SortMarking& sorting, QObject* parent)
    : QAbstractTableModel(parent), list_(list), sorting_(sorting) {
  observer_ = list_.AddObserver([this](DataSet::Change change) {
    if (change == DataSet::Change::Moved) {
      // Only the vertical header changes on a move. With no rows, rowCount() - 1 is -1, and max
      // keeps the last section at 0.
      emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
      if (onCursorMoved) onCursorMoved();
    } else {
      Refresh();
    }
  });
  // The first mapping: a closed list maps every column to -1.
  Refresh();
}

RoomGridModel::~RoomGridModel() { list_.RemoveObserver(observer_); }

void RoomGridModel::Refresh() {
  // The reset brackets the remapping, so the view rereads the row and column counts and all cells.
  beginResetModel();
  fieldIndex_.clear();
  for (const RoomColumn& c : RoomColumns()) {
    // A closed list, or a field the list lacks, gives -1, and that column's cells stay blank.
    std::optional<Field> f = list_.Active() ? list_.FindField(c.field) : std::nullopt;
    fieldIndex_.push_back(f ? f->Index() : -1);
  }
  endResetModel();
  // A model reset clears the view's current row, so the view is told to follow the cursor again.
  if (onCursorMoved) onCursorMoved();
}

int RoomGridModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: any child index, or a closed list, has no rows.
  return parent.isValid() || !list_.Active() ? 0 : list_.RecordCount();
}

int RoomGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(RoomColumns().size());
}

QVariant RoomGridModel::data(const QModelIndex& index, int role) const {
  // Only the display and alignment roles are answered; every other role gets an empty QVariant.
  if ((role != Qt::DisplayRole && role != Qt::TextAlignmentRole) || !index.isValid() || !list_.Active()) return {};
  int field = fieldIndex_.at(static_cast<std::size_t>(index.column()));
  if (field < 0) return {};
  // ValueAt counts records from 1, so model row 0 is record 1.
  const Variant& value = list_.ValueAt(index.row() + 1, field);
  // Numbers line up on their last digit.
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (value.IsNumeric() ? Qt::AlignRight : Qt::AlignLeft));
  return ToQt(value.AsText());
}

QVariant RoomGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Vertical)  // the row indicator
    return list_.Active() && section == list_.RecNo() - 1 ? QString::fromUtf8("▶") : QString();
  const RoomColumn& column = RoomColumns().at(static_cast<std::size_t>(section));
  QString title = ToQt(column.title);
  // The sort marking is asked by column index, the same numbering GridFields gives it.
  switch (sorting_.MarkerOf(section)) {
    case SortMarker::Down: return title + QString::fromUtf8(" ▼");
    case SortMarker::Up: return title + QString::fromUtf8(" ▲");
    default: return title;
  }
}

namespace {

// Parented to the view, so it is deleted with the view.
class CutCellTips : public QObject {
 public:
  explicit CutCellTips(QAbstractItemView& view) : QObject(&view), view_(view) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type first: while the view is being destroyed its viewport still
    // gets events, and the view is no longer one to ask.
    if (event->type() != QEvent::ToolTip || watched != view_.viewport()) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = CutCellTip(view_, help->pos());
    const QRect cell = view_.visualRect(view_.indexAt(help->pos()));
    // No tip hides any tip still shown from another cell.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, view_.viewport(), cell);
    // Returning true consumes the event, so the view's own tooltip handling does not run.
    return true;
  }

 private:
  QAbstractItemView& view_;
};

}  // namespace

QString CutCellTip(const QAbstractItemView& view, const QPoint& viewportPos) {
  const QModelIndex index = view.indexAt(viewportPos);
  if (!index.isValid()) return {};
  const QString text = index.data(Qt::DisplayRole).toString();
  // An empty area or an empty text gets no tip.
  if (text.isEmpty()) return {};
  // What the cell would need to show everything, against what it has on
  // the screen: its column, less what lies outside the viewport.
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.font = view.font();
  option.features |= QStyleOptionViewItem::HasDisplay;
  // A decoration widens the size hint by its icon. An invalid icon size falls back to 16 by 16.
  if (!index.data(Qt::DecorationRole).isNull()) {
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
  }
  // The delegate's size hint is the width the cell needs to show its whole text.
  const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
  // The cell is clipped to the viewport: an 80 px column with 30 px scrolled off shows 50 px, so a
  // text needing 70 px gets a tip.
  const int shown = view.visualRect(index).intersected(view.viewport()->rect()).width();
  return needed > shown ? text : QString();
}

void ShowTipsForCutCells(QAbstractItemView& view) {
  // The filter's parent is the view, which frees it.
  view.viewport()->installEventFilter(new CutCellTips(view));
}

RoomGrid::RoomGrid(DataSet& list, SortMarking& sorting, QWidget* parent)
    : QTableView(parent), list_(list), sorting_(sorting), model_(new RoomGridModel(list, sorting, this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setFixedWidth(14);
  const auto& columns = RoomColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    setColumnWidth(static_cast<int>(i), columns[i].width > 0 ? columns[i].width : 64);

  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // Taking focus first means a later focus loss reaches this grid's focusOutEvent and ends the
    // marking through FocusLost.
    setFocus();
    // Ctrl is read at the moment of the click, not from the header event.
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    RunShowingErrors([&] { sorting_.Click(section, ctrl); });
    // Every title is repainted, so the markers show the marking as it now stands.
    model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
  });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    // While FollowCursor sets the selection, the selection change is not sent back to the list.
    if (following_ || !current.isValid() || !list_.Active()) return;
    // The cursor moves only when it differs: a current row of 4 against RecNo 5 calls SetRecNo(5).
    if (current.row() + 1 != list_.RecNo()) RunShowingErrors([&] { list_.SetRecNo(current.row() + 1); });
  });
  model_->onCursorMoved = [this] { FollowCursor(); };
  FollowCursor();
  ShowTipsForCutCells(*this);
}

void RoomGrid::FollowCursor() {
  // A closed list, or a cursor before the first record, leaves the selection as it is.
  if (!list_.Active() || list_.RecNo() < 1) return;
  following_ = true;
  // The current column is kept; with no current index, column -1 becomes 0.
  QModelIndex at = model_->index(list_.RecNo() - 1, std::max(0, currentIndex().column()));
  selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(at);
  following_ = false;
}

void RoomGrid::keyReleaseEvent(QKeyEvent* event) {
  // The marking is told about the Ctrl release before the view's default key handling runs.
  if (event->key() == Qt::Key_Control) RunShowingErrors([&] { sorting_.CtrlReleased(); });
  QTableView::keyReleaseEvent(event);
}

void RoomGrid::focusOutEvent(QFocusEvent* event) {
  RunShowingErrors([&] { sorting_.FocusLost(); });
  QTableView::focusOutEvent(event);
}

}  // namespace talven
