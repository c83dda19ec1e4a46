// The designer's editors beside the property grid: the memo text with the
// report's data fields, variables and functions to insert; object and band
// scripts, compiled by the engine's compiler with the errors at their lines;
// and a picture read from a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/design/design_document.h"

class QWidget;

namespace talven {

// A dataset the report's data comes from, with its fields: each field's
// name and the text a memo takes to print it (empty: the report cannot
// print that field; it is listed so the author sees what there is).
struct TfrMemoDataset {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Fields;
};

// What a memo may name: the datasets and data fields the report uses, its
// variables, and the engine's functions. UTF-8.
struct TfrMemoNames {
  std::vector<TfrMemoDataset> Datasets;
  std::vector<std::string> Fields;
  std::vector<std::string> Variables;
  std::vector<std::pair<std::string, std::string>> Functions;  // name, description
};
// The names the template itself uses: the datasets its bands walk and the
// dataset fields its texts name (as Dataset."field"), the other names in
// brackets, the dictionary's variables and the engine's own, the functions.
TfrMemoNames ReportNames(TfrReport& report);

// The editors give the edited lines (UTF-8), none when cancelled.
std::optional<std::vector<std::string>> EditMemo(QWidget* parent, const std::string& title,
                                                 const std::vector<std::string>& lines, const TfrMemoNames& names);
std::optional<std::vector<std::string>> EditScript(QWidget* parent, const std::string& title,
                                                   const std::vector<std::string>& lines);
// The compiler's errors for the lines ("Line 2/5: …"), none when they compile.
std::vector<std::string> CompileErrors(const std::vector<std::string>& lines);

// The font of the text form ({"Name", "Size", "Style", …}): the name from
// the names templates use (宋体, 黑体 …) or the system's fonts, or typed;
// the size in points; bold, italic, underline. True when confirmed, with the
// font changed (its other fields kept).
bool EditFont(QWidget* parent, TfrJson& font);

// A picture file as the text form holds a picture: a JPEG file as it is, any
// other picture as a bitmap. Fails with an Error when the file is no picture.
TfrJson PictureJson(const std::string& path);

}  // namespace talven
