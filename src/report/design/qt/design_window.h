// The template designer's window: menus and tool bars, the page canvas with
// rulers, the tool box, the property grid, the object tree and the status
// bar over one document. Every edit goes through the document's commands.
#pragma once

#include <QMainWindow>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/design/design_document.h"
#include "report/design/qt/design_canvas.h"
#include "report/design/qt/design_editors.h"

class QAction;
class QLabel;
class QScrollArea;
class QTabBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace talven {

class TfrDesignWindow : public QMainWindow {
 public:
  explicit TfrDesignWindow(QWidget* parent = nullptr);
  ~TfrDesignWindow() override;

  // Opens a template, after asking about unsaved changes;
  // false when it was not opened (refused, or the file cannot be read: the
  // window says why).
  bool OpenFile(const std::filesystem::path& path);
  // Saves to the file (".json": the text form); false when it could not be
  // written (the window says why) or the user kept a damaged template.
  bool SaveTo(const std::filesystem::path& path);
  // Asks about unsaved changes: true when the document may go.
  bool MayDiscard();

  TfrDesignDocument& Document() { return *doc_; }
  TfrDesignCanvas& Canvas() { return *canvas_; }
  TfrDesignViewState& View() { return view_; }
  // An action by its object name ("undo", "paste", "zoomWidth" …).
  QAction* Action(const char* name) const;
  // Every view refreshed from the document (after an edit made elsewhere).
  void Refresh();

  // Zoom: a factor (0.25 to 4), the page's width, the whole page.
  void SetZoom(double zoom);
  void ZoomToWidth();
  void ZoomToPage();

  // The folder of the recovery copies (default: the user's cache); the copy
  // of the document as it stands, written when it has unsaved changes.
  void SetRecoveryFolder(const std::filesystem::path& folder) { recoveryFolder_ = folder; }
  std::filesystem::path RecoveryPath() const;
  void WriteRecoveryCopy();

  // Where the open and save dialogs start for a new report.
  std::filesystem::path StartFolder;
  // Adds what the program gives its own templates (the sign-in sheets'
  // datasets and variables) to what the memo editor offers; given the file.
  std::function<void(const std::filesystem::path& path, TfrMemoNames& names)> ProgramNames;
  // The sample rows F5 prepares a template over.
  int PreviewRows = 10;
  // Shows the prepared preview (a test replaces it).
  std::function<void(TfrReport&)> ShowPreview;
  // F5 over real data for the templates the program prints itself (the
  // sign-in sheets): given the template's file and its bytes as they
  // stand, prepares and shows them and answers true; false for any other
  // template, which is then prepared over PreviewRows sample rows.
  std::function<bool(const std::filesystem::path& path, const std::string& bytes)> PreviewWithData;

 protected:
  void closeEvent(QCloseEvent*) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildDocks();
  void Edited();
  void SelectionChanged();
  void UpdateTitle();
  void UpdateActions();
  void UpdateStatus();
  void FillTree();
  void FillProperties();
  void FillPageTabs();
  // The fields of the first selected object, or of the current page.
  TfrJson CurrentFields();
  void SetCurrentField(const std::string& name, const TfrJson& value);
  void PropertyChanged(QTreeWidgetItem* item, int column);
  void PropertyActivated(QTreeWidgetItem* item, int column);
  void EditObject(TfrView& view);
  void EditLines(const std::string& field, bool script);
  void EditFontOf(const std::string& field);
  void Fail(const std::string& message);
  void RunEdit(const std::function<void()>& edit);
  void NewReport();
  void Open();
  bool Save();
  bool SaveAs();
  void Copy();
  void Cut();
  void Paste();
  void Preview();
  void PageSetup();
  void OfferRecovery(const std::filesystem::path& path);

  std::unique_ptr<TfrDesignDocument> doc_;
  TfrDesignViewState view_;
  TfrDesignCanvas* canvas_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  TfrDesignRuler* hRuler_ = nullptr;
  TfrDesignRuler* vRuler_ = nullptr;
  QTabBar* pageTabs_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QTreeWidget* properties_ = nullptr;
  QLabel* cursorLabel_ = nullptr;
  QLabel* selectionLabel_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QTimer* recoveryTimer_ = nullptr;
  std::filesystem::path recoveryFolder_;
  bool filling_ = false;
  std::vector<QAction*> toolActions_;
};

// Opens the designer on the file (empty: a new report) and runs it until it
// closes; with `screenshot`, draws it off screen into that PNG and closes.
// `setUp` is given the window before it opens. Needs a QApplication.
int RunDesigner(const std::string& file, const std::string& screenshot,
                const std::function<void(TfrDesignWindow&)>& setUp = {});

}  // namespace talven
