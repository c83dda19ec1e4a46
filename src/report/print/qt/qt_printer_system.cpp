/*
 * QtPrinterSystem keeps one Entry for each printer that Qt lists by name. An entry's QPrinter, its
 * papers with their codes, its CUPS sources and its device settings are made the first time Open()
 * reaches it. Mirror pushes the settings into the QPrinter, and ReadBack turns the QPrinter's
 * layout into settings after Qt's own dialog. A job runs BeginJob, then NewPage between pages,
 * then EndJob or AbortJob, painting through one QPainter and a QtCanvas. While printing_ is set,
 * the printer list is not refreshed and the settings cannot be changed.
 */
#include "report/print/qt/qt_printer_system.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"
#include "qtui/qt_ui.h"
#include "report/model/printer_adapter.h"
#include "report/print/printer.h"
#include "report/print/qt/qt_paper.h"
#include "report/render/qt/qt_canvas.h"
#include "report/render/text_metrics.h"

namespace talven {

namespace {

// Qt's CUPS print engine takes extra job options (name, value, name,
// value …) through this property; it is how a job asks for a paper source.
const auto kCupsOptions = static_cast<QPrintEngine::PrintEnginePropertyKey>(0xfe00);

std::string Gbk(const QString& s) { return Utf8ToGbk(Utf8(s.toUtf8().toStdString())); }
QString FromGbk(const std::string& s) { return QString::fromUtf8(GbkToUtf8(s).c_str()); }

// Millimetres to tenths, rounded half to even: 210.0 gives 2100.
int Tenths(double millimetres) { return RoundHalfEven(millimetres * 10); }

}  // namespace

QtPrinterSystem::QtPrinterSystem() { Refresh(); }

QtPrinterSystem::~QtPrinterSystem() {
  // A job still open when the object is destroyed is aborted, not ended.
  if (printing_) AbortJob();
}

// Entries that are still listed are moved into the new list with their opened QPrinter and
// settings, new names get empty entries, and names that are gone are dropped. The selection
// follows the previous name; failing that it goes to the system default, then to the first
// printer, and stays -1 when there are none.
void QtPrinterSystem::Refresh() {
  const QString selected = current_ >= 0 ? entries_[static_cast<std::size_t>(current_)].Name : QString();
  std::vector<Entry> fresh;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) {
    auto kept = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Name == name; });
    if (kept != entries_.end()) {
      fresh.push_back(std::move(*kept));
      continue;
    }
    Entry& e = fresh.emplace_back();
    e.Name = name;
  }
  entries_ = std::move(fresh);
  current_ = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Name == selected) current_ = static_cast<int>(i);
  if (current_ < 0) current_ = DefaultPrinter();
  if (current_ < 0 && !entries_.empty()) current_ = 0;
}

// Returns -1 when the default printer's name is not among the entries, or when there is no
// default.
int QtPrinterSystem::DefaultPrinter() {
  const QString name = QPrinterInfo::defaultPrinterName();
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Name == name) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> QtPrinterSystem::PrinterNames() {
  // During a job the list is not refreshed, so Selected() stays the entry the painter is drawing
  // on.
  if (!printing_) Refresh();
  std::vector<std::string> names;
  for (const Entry& e : entries_) names.push_back(Gbk(e.Name));
  return names;
}

int QtPrinterSystem::CurrentPrinter() { return current_; }

// An index out of range throws before current_ changes. Opening the printer may throw after
// current_ has already moved.
void QtPrinterSystem::SelectPrinter(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) throw Error("List index out of bounds (" +
                                                                           std::to_string(index) + ")");
  current_ = index;
  Open(Selected());
}

QtPrinterSystem::Entry& QtPrinterSystem::Selected() {
  if (current_ < 0 || current_ >= static_cast<int>(entries_.size())) throw Error("没有可用的打印机"_gbk);
  return entries_[static_cast<std::size_t>(current_)];
}

// The printer's QPrinter, made when it is first used: its papers, bins,
// resolution and the default settings of its driver.
QtPrinterSystem::Entry& QtPrinterSystem::Open(Entry& e) {
  // An entry is set up only once. Settings changed later through SetDeviceSettings or ReadBack are
  // not reset by later calls.
  if (e.Printer) return e;
  const QPrinterInfo info = QPrinterInfo::printerInfo(e.Name);
  if (info.isNull()) throw Error("打印机不存在: "_gbk + Gbk(e.Name));
  e.Printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  const QList<int> resolutions = info.supportedResolutions();
  // The highest resolution the printer lists is used, or 600 when it lists none.
  e.Resolution = resolutions.isEmpty() ? 600 : *std::max_element(resolutions.begin(), resolutions.end());
  e.Printer->setResolution(e.Resolution);
  // Without full-page mode the paint rectangle excludes the margins, and GeometryOf measures the
  // offsets from it.
  e.Printer->setFullPage(false);

  int next = kCustomPaper + 1;
  for (const QPageSize& size : info.supportedPageSizes()) {
    int code = size.windowsId();
    const bool taken = std::any_of(e.Papers.begin(), e.Papers.end(), [&](const Paper& p) { return p.Code == code; });
    // Sizes with no positive Windows id, with the custom code, or with a code already used get
    // fresh codes from kCustomPaper + 1 upward. This keeps every code in Papers distinct.
    if (code <= 0 || code == kCustomPaper || taken) code = next++;
    e.Papers.push_back({code, Gbk(size.name()), size});
  }
  e.Sources = CupsMediaSources(Utf8(e.Name.toStdString()));

  PrinterDeviceSettings& s = e.Settings;
  s = PrinterDeviceSettings{};
  s.SupportsDefaultSource = !e.Sources.empty();
  // The driver's default size is preferred over the QPrinter's. The last paper equivalent to it
  // sets the code, and the code stays 9 when none matches.
  const QPageSize initial = info.defaultPageSize().isValid() ? info.defaultPageSize() : e.Printer->pageLayout().pageSize();
  s.PaperCode = 9;
  for (const Paper& p : e.Papers)
    if (p.Size.isEquivalentTo(initial)) s.PaperCode = p.Code;
  Mirror(e);
  return e;
}

// For a code that is not custom, the driver's own QPageSize is used if it is listed. Otherwise the
// size comes from TablePageSize, which throws for a code the table lacks.
QPageSize QtPrinterSystem::PageSizeOf(const Entry& e, const PrinterDeviceSettings& s) const {
  if (!IsCustomPaper(s))
    for (const Paper& p : e.Papers)
      if (p.Code == s.PaperCode) return p.Size;
  // A paper the driver does not list goes with the table's size; CUPS fits
  // it as it can.
  return TablePageSize(s);
}

void QtPrinterSystem::Mirror(Entry& e) {
  const PrinterDeviceSettings& s = e.Settings;
  QPrinter& printer = *e.Printer;
  const QPageSize size = PageSizeOf(e, s);
  const bool landscape = SheetIsLandscape(s);
  // Orientation and margins are set only after the size has been accepted. The minimum margins
  // give the largest printable area the driver reports.
  if (!printer.setPageSize(size)) throw Error("打印机不支持该纸张: "_gbk + Gbk(size.name()));
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  const QPageLayout layout = printer.pageLayout();
  printer.setPageMargins(layout.minimumMargins(), layout.units());
}

// The size is matched in order: first against the driver's papers, then against the paper table by
// Windows id, and finally it is taken as custom. In the custom case width and length are stored
// upright, so a portrait 100 × 150 mm page gives 1000 × 1500. Every path ends in Mirror.
void QtPrinterSystem::ReadBack(Entry& e) {
  const QPageLayout layout = e.Printer->pageLayout();
  const QPageSize size = layout.pageSize();
  PrinterDeviceSettings& s = e.Settings;
  s.Portrait = layout.orientation() == QPageLayout::Portrait;
  s.PaperSizeSet = false;
  for (const Paper& p : e.Papers)
    if (p.Size.isEquivalentTo(size)) {
      s.PaperCode = p.Code;
      return Mirror(e);
    }
  if (size.windowsId() > 0 && FindPaper(size.windowsId()) != nullptr && size.windowsId() != kCustomPaper) {
    s.PaperCode = size.windowsId();
    return Mirror(e);
  }
  const QSizeF mm = size.size(QPageSize::Millimeter);
  s.PaperCode = kCustomPaper;
  s.PaperSizeSet = true;
  s.PaperWidth = Tenths(s.Portrait ? mm.width() : mm.height());
  s.PaperLength = Tenths(s.Portrait ? mm.height() : mm.width());
  Mirror(e);
}

PrinterIdentity QtPrinterSystem::Identity() {
  Entry& e = Open(Selected());
  const QPrinterInfo info = QPrinterInfo::printerInfo(e.Name);
  return {Gbk(e.Name), Gbk(info.makeAndModel()), Gbk(info.location())};
}

// Returns nullopt when no printer is selected, instead of throwing as Selected() would.
std::optional<PrinterDeviceSettings> QtPrinterSystem::DeviceSettings() {
  if (current_ < 0) return std::nullopt;
  return Open(Selected()).Settings;
}

void QtPrinterSystem::SetDeviceSettings(const PrinterIdentity&, const PrinterDeviceSettings& settings) {
  if (printing_) throw Error("打印时不能更改打印机设置"_gbk);
  Entry& e = Open(Selected());
  const PrinterDeviceSettings before = e.Settings;
  e.Settings = settings;
  // Whether the printer has paper sources belongs to the printer, not to the caller's settings, so
  // it is kept.
  e.Settings.SupportsDefaultSource = before.SupportsDefaultSource;
  try {
    Mirror(e);
  } catch (...) {
    e.Settings = before;
    Mirror(e);
    throw;
  }
}

PrinterPageGeometry QtPrinterSystem::PageGeometry() {
  Entry& e = Open(Selected());
  return GeometryOf(e.Printer->pageLayout(), e.Resolution, e.Settings);
}

std::vector<PrinterPaper> QtPrinterSystem::Papers() {
  std::vector<PrinterPaper> out;
  for (const Paper& p : Open(Selected()).Papers) out.push_back({p.Code, p.Name});
  return out;
}

std::vector<PrinterBin> QtPrinterSystem::Bins() {
  std::vector<PrinterBin> out;
  for (const CupsSource& s : Open(Selected()).Sources) out.push_back({s.Code, Utf8ToGbk(s.Name)});
  return out;
}

bool QtPrinterSystem::ShowProperties() {
  Entry& e = Open(Selected());
  QPageSetupDialog dialog(e.Printer.get(), OwnerWindow());
  // Cancelling mirrors the stored settings again, undoing anything the dialog changed on the
  // QPrinter. Confirming reads the dialog's layout back into the settings.
  if (dialog.exec() != QDialog::Accepted) {
    Mirror(e);
    return false;
  }
  ReadBack(e);
  return true;
}

QPrinter* QtPrinterSystem::SelectedQPrinter() {
  if (current_ < 0) return nullptr;
  return Open(Selected()).Printer.get();
}

void QtPrinterSystem::TakePrinterSettings() {
  if (current_ >= 0) ReadBack(Open(Selected()));
}

// Collation is always switched off. The count is at least 1, so 0 gives 1 copy. The result is
// false only when more than one copy is asked for and the printer cannot make them itself.
bool QtPrinterSystem::SetCopies(int copies) {
  QPrinter& printer = *Open(Selected()).Printer;
  printer.setCopyCount(std::max(1, copies));
  printer.setCollateCopies(false);
  return copies <= 1 || printer.supportsMultipleCopies();
}

void QtPrinterSystem::BeginJob(const std::string& title) {
  if (printing_) throw Error("打印作业已经开始"_gbk);
  Entry& e = Open(Selected());
  QPrinter& printer = *e.Printer;
  printer.setDocName(title.empty() ? QStringLiteral("Untitled") : FromGbk(title));
  printer.setCreator(QStringLiteral("talven"));
  QStringList options;
  // Only a source whose code equals DefaultSource is passed as media-source. Otherwise the options
  // list is empty, and no source is requested.
  for (const CupsSource& s : e.Sources)
    if (s.Code == e.Settings.DefaultSource) options << QStringLiteral("media-source") << QString::fromStdString(s.Keyword);
  printer.printEngine()->setProperty(kCupsOptions, options);
  // printing_ is set only after the painter has begun, so a failed start leaves nothing for EndJob
  // or AbortJob to close.
  if (!painter_.begin(&printer)) throw Error("打印机无法开始打印: "_gbk + Gbk(e.Name));
  printing_ = true;
  // The canvas is drawn at the printer's resolution, the same value GeometryOf uses for pixel
  // sizes.
  canvas_ = std::make_unique<QtCanvas>(painter_, ProductionMetrics(), e.Resolution);
}

void QtPrinterSystem::NewPage() {
  if (!printing_) throw Error("没有打印作业"_gbk);
  if (!Selected().Printer->newPage()) throw Error("打印机无法开始新的一页"_gbk);
}

void QtPrinterSystem::EndJob() {
  if (!printing_) return;
  // The canvas is released before the painter ends, and printing_ is cleared before any error is
  // thrown, so a failed end still leaves the system out of the job.
  canvas_.reset();
  printing_ = false;
  QPrinter& printer = *Selected().Printer;
  const bool ended = painter_.end();
  if (!ended || printer.printerState() == QPrinter::Error)
    throw Error("打印作业未能送到打印机: "_gbk + Gbk(Selected().Name));
}

void QtPrinterSystem::AbortJob() {
  if (!printing_) return;
  canvas_.reset();
  printing_ = false;
  Selected().Printer->abort();
  // abort() may already have stopped the painter. end() is called only when it is still active.
  if (painter_.isActive()) painter_.end();
}

// The canvas is null outside a job.
Canvas* QtPrinterSystem::JobCanvas() { return canvas_.get(); }

}  // namespace talven
