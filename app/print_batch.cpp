// talven print over many test centres: the centres under a node of the
// organisation tree, each printed as the window's 打印 prints it, one file
// per centre. The report engine's state belongs to its process, so the
// centres are shared out among worker processes (this program again, with
// --worker), each set up once and printing one centre at a time; the parent
// hands out the centres, collects the results and shows the progress.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/home_option.h"
#include "app/print_batch.h"
#include "base/error.h"
#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "report/engine/progress.h"
#include "report/output/output_formats.h"

extern char** environ;

namespace talven::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BatchOptions {
  std::string url;  // UTF-8
  fs::path home;
  int level = -1;         // 0 --all, 1 --province, 2 --city, 3 --centres
  std::vector<std::string> codes;
  bool photos = false, plainOrder = false, skipExisting = false, worker = false, quiet = false;
  fs::path outDir;
  std::filesystem::path templateFile, photoTemplateFile;  // absolute
  std::string format = "pdf";
  int jobs = 0;
  Options given;  // as parsed: the workers' command line is written from them
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// One line of the worker protocol: no tabs or line breaks inside a field.
std::string Field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// Reads the options (parsed against print's table); an empty result is
// fine, a text is the usage error.
std::string Parse(const Options& options, BatchOptions& o) {
  o.given = options;
  auto select = [&](int level, std::vector<std::string> codes) -> std::string {
    if (o.level >= 0) return "give one of --centres, --city, --province and --all";
    o.level = level;
    o.codes = std::move(codes);
    return {};
  };
  for (const auto& [a, value] : options.Given()) {
    std::string problem;
    if (PrintOptionScope(a) == PrintScope::OneCentre)
      return a + " is not for printing many centres: their files go to --out-dir";
    if (a == "--centres") {
      std::vector<std::string> codes;
      for (const std::string& code : Split(value, ','))
        if (!code.empty()) codes.push_back(code);
      if (codes.empty()) return "--centres needs at least one code";
      problem = select(3, codes);
    } else if (a == "--city") problem = select(2, {value});
    else if (a == "--province") problem = select(1, {value});
    else if (a == "--all") problem = select(0, {});
    if (!problem.empty()) return problem;
  }
  o.url = options.Value("--db");
  o.home = options.Value("--home");
  o.photos = options.Has("--photos");
  o.plainOrder = options.Has("--plain-order");
  o.skipExisting = options.Has("--skip-existing");
  o.worker = options.Has("--worker");
  o.quiet = options.Has("--quiet");
  o.outDir = options.Value("--out-dir");
  if (auto file = options.Find("--template")) o.templateFile = std::filesystem::absolute(*file);
  if (auto file = options.Find("--photo-template")) o.photoTemplateFile = std::filesystem::absolute(*file);
  o.format = options.Value("--format", o.format);
  if (auto jobs = options.Find("--jobs")) {
    const std::string& value = *jobs;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != 0 || n < 1 || n > 256) return "--jobs wants a number from 1 to 256, not '" + value + "'";
    o.jobs = static_cast<int>(n);
  }
  if (o.outDir.empty()) return "--out-dir DIR is needed to print many centres";
  const TfrOutputFormat* format = OutputFormatNamed(o.format);
  if (format == nullptr || format->FilePerPage)
    return "--format is " + OutputFormatList(TfrOutputUse::OneFile, true);
  if (o.level < 0 && !o.worker) return "give one of --centres, --city, --province and --all";
  if (o.jobs == 0) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return {};
}

// A worker's command line: the options the parent was given (the choice of
// centres and how the parent shares them out, which a worker does not read,
// included), with the database the parent opened, the templates named
// absolutely, and --worker.
std::vector<std::string> WorkerCommandLine(const BatchOptions& o, const std::string& url) {
  Options worker = o.given;
  worker.Set("--worker");
  worker.Set("--db", url);
  if (!o.templateFile.empty()) worker.Set("--template", o.templateFile.string());
  if (!o.photoTemplateFile.empty()) worker.Set("--photo-template", o.photoTemplateFile.string());
  std::vector<std::string> args = {"talven", "print"};
  for (std::string& arg : CommandLineOf(PrintSyntax(), worker)) args.push_back(std::move(arg));
  return args;
}

// Where the installation and its database are, as talven print has it.
std::string DatabaseUrl(const BatchOptions& o) {
  if (!o.home.empty()) UseHome(o.home);
  return o.url.empty() ? "sqlite:" + HostExeDir().string() + "exam.db" : o.url;
}

// ---------------------------------------------------------------------------
// The worker: reads "CODE<tab>FILE" lines, prints each centre into
// OUT-DIR/FILE and answers one line per centre:
//   done<tab>CODE<tab>candidates<tab>pages<tab>photographs missing<tab>empty
//       <tab>unreadable<tab>the warnings, separated by " | "
//   partly<tab>...                  (as done, from a template read only in
//                                    part: its warning comes first)
//   empty<tab>CODE<tab>message      (no rooms or no candidates: no file)
//   failed<tab>CODE<tab>message
// The set-up (connection, engine, settings, tree) runs once; when it fails,
// every centre fails with its message.

void Answer(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int RunWorker(const BatchOptions& o) {
  const TfrOutputFormat& format = *OutputFormatNamed(o.format);
  HeadlessProgress progress(true);
  ProgressWindowScope progressScope(progress);
  std::unique_ptr<HostConnection> connection;
  std::unique_ptr<HeadlessPrinter> printer;
  std::string setUpError;
  try {
    // Files are laid out for the virtual printer's paper, as talven print
    // lays out one centre's: the same on every machine, and without the
    // printer system.
    connection = HostConnection::Open(DatabaseUrl(o));
    printer = std::make_unique<HeadlessPrinter>(connection.get());
  } catch (const std::exception& e) {
    setUpError = GbkToUtf8(MessageOf(e)).str();
  }
  std::string line;
  // Tests of an interrupt hold the work here: with TALVEN_TEST_WORKER_GATE
  // naming a pipe, each centre waits for a line written into it.
  const char* gate = std::getenv("TALVEN_TEST_WORKER_GATE");
  while (std::getline(std::cin, line)) {
    const std::vector<std::string> job = Split(line, '\t');
    if (job.size() != 2) continue;
    const std::string& code = job[0];
    if (gate != nullptr && *gate != 0) {
      std::ifstream wait(gate);
      std::string ticket;
      std::getline(wait, ticket);
    }
    if (!setUpError.empty()) {
      Answer("failed\t" + Field(code) + "\t" + Field(setUpError));
      continue;
    }
    try {
      HeadlessPrintOptions options;
      options.Centre = Utf8ToGbk(Utf8(code));
      options.Photos = o.photos;
      options.SeatOrder = !o.plainOrder;
      options.Template = o.templateFile;
      options.PhotoTemplate = o.photoTemplateFile;
      const fs::path out = o.outDir / job[1];
      const HeadlessPrintTimes times =
          printer->Print(options, [&](TfrReport& report) { format.WritePages(report, out, {}); });
      std::string warnings;
      for (const std::string& warning : times.Warnings) warnings += (warnings.empty() ? "" : " | ") + GbkToUtf8(warning).str();
      const std::string kind = times.TemplateIncomplete ? "partly\t" : "done\t";
      Answer(kind + Field(code) + "\t" + std::to_string(times.Candidates) + "\t" + std::to_string(times.Pages) +
             "\t" + std::to_string(times.PhotosMissing) + "\t" + std::to_string(times.PhotosEmpty) + "\t" +
             std::to_string(times.PhotosUnreadable) + "\t" + Field(warnings));
    } catch (const NothingToPrint& e) {
      Answer("empty\t" + Field(code) + "\t" + Field(GbkToUtf8(MessageOf(e)).str()));
    } catch (const std::exception& e) {
      Answer("failed\t" + Field(code) + "\t" + Field(GbkToUtf8(MessageOf(e)).str()));
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The parent.

volatile sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

struct Centre {
  std::string code;  // as the tree has it (GBK; codes are digits)
  std::string label;  // code and name, UTF-8
  std::string file;  // the file's name in the output folder, UTF-8
  long expected = 1;  // candidates the room list announces, for the time left
};

struct Worker {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string buffer;
  int job = -1;  // the centre it prints
};

Worker Spawn(const std::vector<std::string>& arguments) {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) throw Error("cannot start a worker: " + std::string(std::strerror(errno)));
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    throw Error("cannot start a worker: " + std::string(std::strerror(errno)));
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&files, fromChild[1], 1);
  // A group of its own: Ctrl-C reaches the parent only, which stops the
  // workers itself and removes what they left unfinished.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Worker w;
  const int rc = ::posix_spawn(&w.pid, "/proc/self/exe", &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (rc != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    throw Error("cannot start a worker: " + std::string(std::strerror(rc)));
  }
  w.in = toChild[1];
  w.out = fromChild[0];
  return w;
}

std::string Duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// The file of a centre: code and name, with what a file name cannot hold
// replaced.
std::string FileName(const std::string& code, const std::string& name, const std::string& extension) {
  std::string safe = GbkToUtf8(name).str();
  for (char& c : safe)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return GbkToUtf8(code).str() + (safe.empty() ? "" : "-" + safe) + extension;
}

// A province's code (its 2 characters) or a city's (its province's 2 and
// its own 2).
std::string SelectedNodeCode(const OrgNode& node) {
  if (node.level == 2) return (node.parent ? node.parent->text.substr(0, 2) : std::string()) + node.text.substr(0, 2);
  return node.text.substr(0, 2);
}

struct Tally {
  int files = 0, empty = 0, skipped = 0;
  long candidates = 0, pages = 0, missingPhotos = 0, emptyPhotos = 0, unreadablePhotos = 0;
  std::vector<std::string> warnings;  // "CENTRE: warning"
  long expectedDone = 0;
  std::vector<std::string> failures, emptyCentres, partly;
  long workerPeakKb = 0;
};

class BatchRun {
 public:
  BatchRun(const BatchOptions& o, std::vector<Centre> centres, std::vector<std::string> workerArgs)
      : o_(o), centres_(std::move(centres)), workerArgs_(std::move(workerArgs)),
        terminal_(::isatty(2) == 1 && !o.quiet) {}

  Tally& tally() { return tally_; }

  // Prints the pending centres; false when interrupted.
  bool Run(const std::vector<int>& pending) {
    pending_ = pending;
    for (int i : pending_) expectedTotal_ += centres_[static_cast<std::size_t>(i)].expected;
    start_ = Clock::now();
    const int count = std::min<int>(o_.jobs, static_cast<int>(pending_.size()));
    for (int i = 0; i < count; ++i) {
      workers_.push_back(Spawn(workerArgs_));
      Dispatch(workers_.back());
    }
    while (!interrupted && Alive()) {
      std::vector<pollfd> fds;
      for (const Worker& w : workers_)
        if (w.out >= 0) fds.push_back({w.out, POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), 250);
      if (ready < 0 && errno != EINTR) throw Error("poll: " + std::string(std::strerror(errno)));
      for (Worker& w : workers_)
        if (w.out >= 0)
          for (const pollfd& p : fds)
            if (p.fd == w.out && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) Read(w);
      ShowProgress(false);
    }
    if (interrupted) {
      Stop();
      return false;
    }
    ShowProgress(true);
    return true;
  }

  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  bool Alive() const {
    return std::any_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.out >= 0; });
  }

  void Dispatch(Worker& w) {
    w.job = -1;
    if (next_ < pending_.size() && !interrupted) {
      w.job = pending_[next_++];
      const Centre& c = centres_[static_cast<std::size_t>(w.job)];
      const std::string line = c.code + "\t" + c.file + "\n";
      if (::write(w.in, line.data(), line.size()) == static_cast<ssize_t>(line.size())) return;
      // The worker is gone; its end is noticed on its output.
      return;
    }
    if (w.in >= 0) ::close(w.in);
    w.in = -1;
  }

  void Read(Worker& w) {
    char chunk[4096];
    const ssize_t n = ::read(w.out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return;
    if (n > 0) {
      w.buffer.append(chunk, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = w.buffer.find('\n')) != std::string::npos) {
        const std::string line = w.buffer.substr(0, end);
        w.buffer.erase(0, end + 1);
        if (w.job >= 0) Finish(w.job, Split(line, '\t'));
        Dispatch(w);
      }
      return;
    }
    // The worker ended: after its last centre, or in the middle of one.
    ::close(w.out);
    w.out = -1;
    if (w.in >= 0) ::close(w.in);
    w.in = -1;
    int status = 0;
    rusage usage{};
    ::wait4(w.pid, &status, 0, &usage);
    tally_.workerPeakKb = std::max(tally_.workerPeakKb, usage.ru_maxrss);
    if (w.job >= 0) {
      const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "exit status " + std::to_string(WEXITSTATUS(status));
      RemovePart(w.pid, w.job);
      Finish(w.job, {"failed", centres_[static_cast<std::size_t>(w.job)].code, "the worker stopped (" + how + ")"});
      w.job = -1;
      if (next_ < pending_.size()) {
        w = Spawn(workerArgs_);
        Dispatch(w);
      }
    }
  }

  void Finish(int job, const std::vector<std::string>& fields) {
    const Centre& c = centres_[static_cast<std::size_t>(job)];
    ++done_;
    tally_.expectedDone += c.expected;
    const std::string kind = fields.empty() ? std::string() : fields[0];
    std::string note;
    if ((kind == "done" || kind == "partly") && fields.size() >= 8) {
      const long candidates = std::atol(fields[2].c_str()), pages = std::atol(fields[3].c_str());
      const long missing = std::atol(fields[4].c_str()), empty = std::atol(fields[5].c_str()),
                 unreadable = std::atol(fields[6].c_str());
      ++tally_.files;
      tally_.candidates += candidates;
      tally_.pages += pages;
      tally_.missingPhotos += missing;
      tally_.emptyPhotos += empty;
      tally_.unreadablePhotos += unreadable;
      if (!fields[7].empty())
        for (const std::string& warning : Split(fields[7], '|')) tally_.warnings.push_back(c.label + ": " + Trim(warning));
      note = c.file + ": " + std::to_string(candidates) + " candidates, " + std::to_string(pages) + " pages";
      if (missing + empty + unreadable > 0)
        note += ", photographs " + std::to_string(missing) + " missing, " + std::to_string(empty) + " empty, " +
                std::to_string(unreadable) + " unreadable";
      if (kind == "partly") {
        tally_.partly.push_back(c.label);
        note += ", template partly read";
      }
    } else if (kind == "empty") {
      ++tally_.empty;
      tally_.emptyCentres.push_back(c.label);
      note = c.label + ": no candidates, no file";
    } else {
      const std::string message = fields.size() >= 3 ? fields[2] : "the worker's answer is unreadable";
      tally_.failures.push_back(c.label + ": " + message);
      note = c.label + ": failed: " + message;
    }
    if (!terminal_ && !o_.quiet) std::fprintf(stderr, "[%zu/%zu] %s\n", done_, pending_.size(), note.c_str());
  }

  void ShowProgress(bool last) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (!last && now - shown_ < std::chrono::milliseconds(200)) return;
    shown_ = now;
    const double seconds = Seconds();
    std::string left = "--:--";
    if (tally_.expectedDone > 0 && !last)
      left = Duration(seconds * static_cast<double>(expectedTotal_ - tally_.expectedDone) /
                      static_cast<double>(tally_.expectedDone));
    std::fprintf(stderr, "\r\033[Kcentres %zu/%zu, %ld candidates, %ld pages, %.0f pages/s, %s %s", done_,
                 pending_.size(), tally_.candidates, tally_.pages,
                 seconds > 0 ? static_cast<double>(tally_.pages) / seconds : 0.0, last ? "in" : "left",
                 last ? Duration(seconds).c_str() : left.c_str());
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  // Ctrl-C: the workers stop at once; what they were writing goes.
  void Stop() {
    for (Worker& w : workers_) {
      if (w.out < 0) continue;
      ::kill(w.pid, SIGKILL);
      int status = 0;
      ::waitpid(w.pid, &status, 0);
      ::close(w.out);
      w.out = -1;
      if (w.in >= 0) ::close(w.in);
      w.in = -1;
      if (w.job >= 0) RemovePart(w.pid, w.job);
    }
    if (terminal_) std::fputc('\n', stderr);
  }

  // What a stopped worker was writing: an unnamed file goes with its
  // process; on a file system without unnamed files, the hidden
  // ".FILE.PID.part" beside the output.
  void RemovePart(pid_t pid, int job) {
    const std::string prefix = "." + centres_[static_cast<std::size_t>(job)].file + "." + std::to_string(pid) + ".";
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(o_.outDir, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) fs::remove(entry.path(), ec);
    }
  }

  const BatchOptions& o_;
  std::vector<Centre> centres_;
  std::vector<std::string> workerArgs_;
  bool terminal_;
  std::vector<int> pending_;
  std::size_t next_ = 0, done_ = 0;
  long expectedTotal_ = 0;
  std::vector<Worker> workers_;
  Tally tally_;
  Clock::time_point start_, shown_;
};

// The candidates each centre's room list announces (v_bskc.ksrs): the
// weights of the time left. Without them every centre weighs the same.
std::map<std::string, long> ExpectedCandidates(HostConnection& connection) {
  std::map<std::string, long> expected;
  try {
    const QueryResult result = connection.Run("select kddm, sum(ksrs) from v_bskc group by kddm");
    for (std::size_t r = 0; r < result.RowCount(); ++r)
      expected[Trim(result.At(r, 0).AsText())] = std::max<long>(1, static_cast<long>(result.At(r, 1).AsInteger()));
  } catch (const std::exception&) {
  }
  return expected;
}

int RunParent(const BatchOptions& o) {
  const std::string url = DatabaseUrl(o);
  std::vector<Centre> centres;
  std::vector<std::string> unknown;
  {
    std::unique_ptr<HostConnection> connection = HostConnection::Open(url);
    HeadlessPrinter printer(connection.get());
    const int length = printer.CodeLength();
    std::vector<const OrgNode*> nodes;
    if (o.level == 3) {
      for (const std::string& code : o.codes) {
        const std::vector<const OrgNode*> found = CentresUnder(printer.Tree(), 3, Utf8ToGbk(Utf8(code)), length);
        if (found.empty()) unknown.push_back(code);
        nodes.insert(nodes.end(), found.begin(), found.end());
      }
    } else {
      const std::string code = o.codes.empty() ? std::string() : Utf8ToGbk(Utf8(o.codes[0]));
      nodes = CentresUnder(printer.Tree(), o.level, code, length);
      // A province or city that the tree does not hold is a mistake; one
      // without test centres prints nothing.
      const std::vector<const OrgNode*> all = printer.Tree().InTreeOrder();
      const bool known = o.level == 0 || std::any_of(all.begin(), all.end(), [&](const OrgNode* n) {
                           return n->level == o.level && SelectedNodeCode(*n) == code;
                         });
      if (!known) {
        std::fprintf(stderr, "talven print: the organisation tree has no %s %s\n", o.level == 1 ? "province" : "city",
                     o.codes[0].c_str());
        return 1;
      }
    }
    const std::map<std::string, long> expected = ExpectedCandidates(*connection);
    for (const OrgNode* node : nodes) {
      Centre c;
      c.code = CentreCode(*node, length);
      c.label = GbkToUtf8(node->text).str();
      c.file = FileName(c.code, CentreName(*node), OutputFormatNamed(o.format)->Extension);
      const auto it = expected.find(c.code);
      if (it != expected.end()) c.expected = it->second;
      centres.push_back(std::move(c));
    }
  }

  std::error_code ec;
  for (const std::string& code : unknown)
    std::fprintf(stderr, "talven print: the organisation tree has no test centre %s\n", code.c_str());

  // --skip-existing: a file newer than the database is kept (without a
  // database file, as over ODBC, every file there is kept).
  std::vector<int> pending;
  int skipped = 0;
  std::optional<fs::file_time_type> databaseTime;
  if (url.rfind("sqlite:", 0) == 0) {
    const fs::path database(url.substr(7));
    if (fs::exists(database, ec)) databaseTime = fs::last_write_time(database, ec);
  }
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const fs::path file = o.outDir / centres[i].file;
    if (o.skipExisting && fs::exists(file, ec) && (!databaseTime || fs::last_write_time(file, ec) > *databaseTime)) {
      ++skipped;
      continue;
    }
    pending.push_back(static_cast<int>(i));
  }

  // The folder is made once there is something to write into it.
  if (!pending.empty()) {
    fs::create_directories(o.outDir, ec);
    if (!fs::is_directory(o.outDir)) {
      std::fprintf(stderr, "talven print: cannot create the folder %s: %s\n", o.outDir.c_str(),
                   (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message().c_str());
      return 1;
    }
  }

  const std::vector<std::string> workerArgs = WorkerCommandLine(o, url);

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {}, oldTerm {};
  ::sigaction(SIGINT, &action, &oldInt);
  ::sigaction(SIGTERM, &action, &oldTerm);
  ::signal(SIGPIPE, SIG_IGN);

  BatchRun run(o, centres, workerArgs);
  const bool complete = run.Run(pending);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);

  Tally& t = run.tally();
  t.skipped = skipped;
  for (const std::string& code : unknown) t.failures.push_back(code + ": 没有考点 " + code);
  const std::string partly =
      t.partly.empty() ? "" : ", " + std::to_string(t.partly.size()) + " from a template read only in part";
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  const double seconds = run.Seconds();
  std::printf("%s%zu centres: %d files, %ld pages, %ld candidates, %ld photographs missing, %ld empty, "
              "%ld unreadable, %d without candidates, %zu failed, %d kept%s; %.1f s, %.0f pages/s\n",
              complete ? "" : "interrupted: ", centres.size() + unknown.size(), t.files, t.pages, t.candidates,
              t.missingPhotos, t.emptyPhotos, t.unreadablePhotos, t.empty, t.failures.size(), t.skipped,
              partly.c_str(),
              seconds, seconds > 0 ? static_cast<double>(t.pages) / seconds : 0.0);
  for (const std::string& w : t.warnings) std::printf("  warning: %s\n", w.c_str());
  for (const std::string& c : t.emptyCentres) std::printf("  without candidates: %s\n", c.c_str());
  for (const std::string& f : t.failures) std::printf("  failed: %s\n", f.c_str());
  for (const std::string& p : t.partly) std::printf("  partly read: %s\n", p.c_str());
  std::printf("peak memory: worker %.1f MB, parent %.1f MB\n", static_cast<double>(t.workerPeakKb) / 1024.0,
              static_cast<double>(self.ru_maxrss) / 1024.0);
  std::fflush(stdout);
  if (!complete) return 130;
  // Files short of what the template held are no success, as one print's.
  return t.failures.empty() && t.partly.empty() ? 0 : 1;
}

}  // namespace

bool IsBatchPrint(const Options& options) {
  for (const auto& [name, value] : options.Given())
    if (PrintOptionScope(name) == PrintScope::ManyRun) return true;
  return false;
}

int RunBatchPrint(const Options& options) {
  BatchOptions o;
  const std::string problem = Parse(options, o);
  if (!problem.empty()) return UsageError("print: " + problem);
  return o.worker ? RunWorker(o) : RunParent(o);
}

}  // namespace talven::app
