// The print action without a window: what the sign-in sheet window reads
// when it opens (schema, tree, settings), then the sign-in print
// (TSignInPrint, the same as 打印's) of a test centre, with the prepared
// report handed to an output instead of the preview.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sign_in_print.h"
#include "sheets/sheet_report.h"
#include "tree/org_tree.h"

namespace talven {

class HostConnection;

struct HeadlessPrintOptions {
  // The test centre's code; empty: the installation's own unit, as the
  // window selects it when it opens.
  std::string Centre;
  // The record range as typed into 从 and 到; empty: the whole list.
  std::string From, To;
  bool Photos = false;     // 含相片 (also when the settings make it mandatory)
  bool SeatOrder = true;   // 按座位顺序的S型打印
  // An office's own templates for the plain and the photo sheet; empty:
  // the two of 报表.
  std::filesystem::path Template, PhotoTemplate;
};

// How long the steps took, in seconds: the start-up (schema, tree,
// settings; PrintHeadless only), loading the room list, collecting and
// arranging the candidates with loading the template, preparing the pages,
// and the output.
struct HeadlessPrintTimes {
  double StartUp = 0, Collection = 0, Preparation = 0, Output = 0;
  int Candidates = 0;  // rows of MemTable1
  int Pages = 0;
  // What the sheets are printed without, one line each: bands cut at
  // a page's end, photographs not found, empty or unreadable (their cards
  // are empty), the first few named with their candidate.
  std::vector<std::string> Warnings;
  // The photographs asked for that left their cards empty, by cause.
  int PhotosMissing = 0, PhotosEmpty = 0, PhotosUnreadable = 0;
  // The template was read only in part: the sheets lack what it held.
  bool TemplateIncomplete = false;
};

// Prints centre after centre over one connection: the start-up (the schema
// version, the organisation tree, the settings and the sheet texts, whether
// photo sheets are mandatory) runs once, when it is made, and fails with
// the message the window would show. Every box the engine or the action
// would show becomes the Error that Print raises.
class HeadlessPrinter {
 public:
  explicit HeadlessPrinter(HostConnection* connection);
  ~HeadlessPrinter();
  HeadlessPrinter(const HeadlessPrinter&) = delete;
  HeadlessPrinter& operator=(const HeadlessPrinter&) = delete;

  const OrgTree& Tree() const { return tree_; }
  int CodeLength() const { return codeLength_; }
  // The installation's own unit as the window selects it when it opens: its
  // code when it is a test centre; "请选择一个考点！" when it is another node.
  std::string OwnCentre() const;
  TSignInPrint& SignIn() { return *signIn_; }

  // The sheets of options.Centre (empty: OwnCentre()); output receives the
  // prepared report. Fails as PrintHeadless below says.
  HeadlessPrintTimes Print(const HeadlessPrintOptions& options, const TSheetReport::ShowPrepared& output);

 private:
  HostConnection* connection_;
  OrgTree tree_;
  int codeLength_ = 6;
  int ownLevel_ = 0;
  std::string ownCode_;
  bool photosRequired_ = false;
  std::unique_ptr<TSignInPrint> signIn_;
};

// Runs the print action over the connection and calls output with the
// prepared report. Fails with the message the window would show (in the
// general error box, or as information): a start-up error, a centre the
// tree does not hold, a unit that is no test centre ("请选择一个考点！"), a
// centre without rooms, a record range that is no number or lies outside
// the list, a database error, a missing template, a preparation error
// (whose composed text the engine has shown through the Ui seam), and an
// empty candidate set, which leaves nothing to print (NothingToPrint, as
// is a centre without rooms). Missing and unreadable photographs do not
// fail the run: they are counted in Warnings.
HeadlessPrintTimes PrintHeadless(HostConnection* connection, const HeadlessPrintOptions& options,
                                 const TSheetReport::ShowPrepared& output);

}  // namespace talven
