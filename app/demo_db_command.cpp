// talven demo-db: writes the demo installation (exam database, ini file and
// photographs) into a folder.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app/command.h"
#include "base/file_name.h"
#include "base/text.h"
#include "data/demo/demo_db.h"
#include "sheets/sheet_templates.h"

namespace talven::app {
namespace {

// Accepts only a number written in decimal within lo to hi. For example "12" gives 12, while "",
// "12x" and "1e3" return false and leave out untouched, and so does "32" for --provinces, whose
// upper bound is 31.
bool ParseNumber(const std::string& text, long long lo, long long hi, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // errno must be cleared first because strtoll sets it only on failure, so a value left over from
  // earlier would refuse a good number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // errno catches values beyond the range of long long, and *end != 0 refuses trailing text;
  // strtoll still lets through leading blanks and a sign, so " +5" passes.
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

const char kHelp[] =
    "Writes a demo installation into DIR: the exam database exam.db (SQLite), qelvane.ini, the two\n"
    "sign-in sheet templates under 报表/ and one photograph per candidate under 相片/202503/. The\n"
    "same options give the same installation.\n"
    "\n"
    "A national sitting of about a million candidates, its photographs linked to a pool of 500:\n"
    "  demo-db --out DIR --provinces 31 --centres-per-city 10 --rooms-per-centre 27 --photo-pool 500\n";

int RunDemoDb(const Options& given) {
  demo::DemoOptions options;
  // Each entry pairs an option with its allowed range and a setter that writes into options; the
  // loop reads them in table order, so the first bad value ends the run before later ones are
  // looked at.
  struct NumberOption {
    const char* name;
    long long lo, hi;
    std::function<void(long long)> set;
  };
  const NumberOption numbers[] = {
      {"--seed", 0, INT64_MAX, [&](long long v) { options.seed = static_cast<std::uint64_t>(v); }},
      {"--provinces", 1, 31, [&](long long v) { options.provinces = static_cast<int>(v); }},
      {"--centres-per-city", 1, 99, [&](long long v) { options.centresPerCity = static_cast<int>(v); }},
      {"--rooms-per-centre", 1, 900, [&](long long v) { options.roomsPerCentre = static_cast<int>(v); }},
      {"--candidates-per-room", 1, 999, [&](long long v) { options.candidatesPerRoom = static_cast<int>(v); }},
      {"--schema", 1, 2, [&](long long v) { options.schema = static_cast<int>(v); }},
      {"--photo-pool", 0, 100000, [&](long long v) { options.photoPool = static_cast<int>(v); }},
  };
  // When --out is not given, outDir stays empty; that is refused below, after the numbers are
  // checked.
  options.outDir = given.Value("--out");
  if (given.Has("--no-photos")) options.photos = false;
  for (const NumberOption& number : numbers) {
    const std::optional<std::string> value = given.Find(number.name);
    if (!value) continue;
    long long n = 0;
    // The message quotes the option's bounds from the table, so a bad --provinces reads "wants a
    // number from 1 to 31".
    if (!ParseNumber(*value, number.lo, number.hi, n))
      return UsageError(std::string("demo-db: ") + number.name + " wants a number from " + std::to_string(number.lo) +
                        " to " + std::to_string(number.hi) + ", not '" + *value + "'");
    number.set(n);
  }
  // Because this check comes after the loop, a bad number is reported before a missing --out.
  if (options.outDir.empty()) return UsageError("demo-db: --out DIR is required");
  // The clock starts before the database and the templates are written, so the seconds printed
  // cover both.
  const auto start = std::chrono::steady_clock::now();
  // The writer's notes go to stderr with the command's prefix, which leaves stdout to the two
  // summary lines.
  demo::DemoSummary s = demo::WriteDemoInstallation(options, [](const Utf8& note) {
    std::fprintf(stderr, "talven demo-db: %s\n", note.c_str());
  });
  // The templates go into the same folder as the installation just written.
  talven::WriteSheetTemplates(options.outDir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %d provinces, %d cities, %d test centres, %d rooms (%d merged away), %d candidates\n",
              s.databasePath.c_str(), s.provinces, s.cities, s.centres, s.rooms, s.mergedRooms, s.candidates);
  std::printf("photos in %s; templates in %s/报表/; own unit: test centre %s; %.1f s\n", s.photoDir.c_str(),
              options.outDir.c_str(), s.firstCentre.c_str(), seconds);
  return 0;
}

}  // namespace

// Only --no-photos is a flag; every other option takes a value, but its range is enforced in
// RunDemoDb, not here. The defaults named in the descriptions are not set in this code: an option
// left out keeps the value DemoOptions starts with.
TALVEN_COMMAND(
    demo_db, .name = "demo-db", .summary = "write a demo installation: exam database, ini file, templates, photos",
    .syntax = {.usage = "demo-db --out DIR [options]",
               .options = {{"--out", "DIR", "the folder to write into", OptionKind::Value, Completion::Directory},
                           {"--seed", "N", "the random seed (default 1)", OptionKind::Value},
                           {"--provinces", "N", "provinces, 1 to 31, each with 4 cities (default 2)",
                            OptionKind::Value},
                           {"--centres-per-city", "N", "test centres in every city (default 2)", OptionKind::Value},
                           {"--rooms-per-centre", "N", "written-exam rooms in every test centre (default 6)",
                            OptionKind::Value},
                           {"--candidates-per-room", "N", "candidates in an ordinary room (default 30)",
                            OptionKind::Value},
                           {"--schema", "1|2",
                            "2: dbversion 3.00 and 6-character centre codes (default);\n"
                            "1: dbversion 2.00 and 4-character centre codes",
                            OptionKind::Value, Completion::Choice, "1 2"},
                           {"--photo-pool", "N",
                            "N distinct photographs under 相片/202503/pool/, every candidate's file a\n"
                            "hard link to one of them (default 0: a photograph of its own each)",
                            OptionKind::Value},
                           {"--no-photos", nullptr, "no photographs"}}},
    .run = RunDemoDb, .help = kHelp);

}  // namespace talven::app
