// talven db check: the full check of an exam database of any size.
// Opening a database checks it only up to a size the check costs a fraction
// of a second on; this command checks a larger one when the office asks.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/command.h"
#include "app/home_option.h"
#include "base/text.h"
#include "data/database_check.h"
#include "data/paths.h"
#include "data/sql_values.h"

namespace talven::app {
namespace {

const char kHelp[] =
    "Runs SQLite's full integrity check over every page, record and index entry of the exam\n"
    "database, checks that its size is a whole number of its pages and that it has the tables and\n"
    "views of an exam database, and says whether it is sound (exit 0) or not (exit 1). Opening a\n"
    "database runs the quick check on files up to 64 MB; this checks one of any size fully (a\n"
    "national database takes some seconds), with a progress line on a terminal.\n";

using Clock = std::chrono::steady_clock;

int RunCheck(const Options& options) {
  std::string file;
  const std::optional<std::string> home = options.Find("--home"), db = options.Find("--db");
  if (home && db) return UsageError("db check: --home or --db, not both");
  if (home) UseHome(*home);
  if (db) {
    file = *db;
    if (file.starts_with("sqlite:")) file.erase(0, 7);
    if (file.empty()) return UsageError("db check: --db takes a file");
  }
  if (file.empty()) file = HostExeDir().string() + "exam.db";

  // SQLite checks a table's pages in one step that tells nothing on the
  // way, so the line on a terminal says the file's size and the time so far.
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(file), ec);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread progress;
  if (::isatty(2) == 1 && !ec) {
    progress = std::thread([&] {
      const Clock::time_point start = Clock::now();
      std::unique_lock lock(mutex);
      bool shown = false;
      while (!done.wait_for(lock, std::chrono::milliseconds(250), [&] { return finished; })) {
        std::fprintf(stderr, "\rchecking %s (%.0f MB): %.0f s ", file.c_str(), bytes / 1048576.0,
                     std::chrono::duration<double>(Clock::now() - start).count());
        std::fflush(stderr);
        shown = true;
      }
      if (shown) std::fputs("\r\033[K", stderr);
    });
  }
  auto stop = [&] {
    if (!progress.joinable()) return;
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done.notify_one();
    progress.join();
  };
  DatabaseCheck result;
  try {
    result = CheckDatabaseFile(file);
  } catch (...) {
    stop();
    throw;
  }
  stop();
  if (!result.sound) {
    std::fprintf(stderr, "talven db check: %s: %s (%s)\n", kDatabaseDamagedMessage, file.c_str(),
                 result.problem.c_str());
    return 1;
  }
  std::printf("the exam database is sound: %s\n", file.c_str());
  return 0;
}

}  // namespace

TALVEN_COMMAND(db, .name = "db", .summary = "check an exam database for damage (SQLite's integrity check, any size)",
               .help = kHelp,
               .verbs = {{"check", "check the exam database for damage",
                          {.usage = "db check [--home DIR | --db FILE]",
                           .options = {kHomeOption,
                                       {"--db", "FILE", "the database file itself (sqlite:FILE is taken as well)",
                                        OptionKind::Value, Completion::File}}},
                          RunCheck}});

}  // namespace talven::app
