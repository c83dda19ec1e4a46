// Object scripts. Running: a counting loop of 1000 passes against the same
// expressions evaluated and stored directly, the work the run loop cannot
// avoid; the five scripts of a photo card (the photo sheet's template) over
// a real report, 30 cards a pass, against the same values asked of the host
// and stored into the objects directly. Compiling: a typical object script
// against converting its expressions to postfix alone; and one unbroken line
// of 8000 and of 32000 bytes, whose times should grow with the length, not
// its square.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/jpeg.h"
#include "report/expr/interpreter.h"
#include "report/expr/parser.h"
#include "report/expr/report_scope.h"
#include "report/expr/resolver.h"
#include "report/model/graphic.h"
#include "report/model/memo_view.h"
#include "report/model/picture_view.h"
#include "report/model/prepare_state.h"
#include "report/model/report.h"
#include "report/model/variables.h"

namespace talven {
namespace {

// Times the engine's object scripts against hand-written code doing the same work, so each pair
// shows what the engine adds. Engine and PhotoCards prepare the engine's global variables, and
// PhotoCards also builds a report, photo files and compiled scripts; each benchmark then repeats
// compile or run calls in its timed loop. Because engine variables are shared by the whole engine,
// every fixture clears them when it is built and when it is destroyed. PhotoCards also resets the
// engine state and deletes its folder.
const std::vector<std::string> kObjectScript = {
    "begin",
    "  if [Total] > 100 then",
    "  begin",
    "    Memo1.Visible := False;",
    "    Font.Style := fsBold",
    "  end else Memo1.Visible := True;",
    "  for n := 1 to 3 do Count := Count + n;  { running count }",
    "  if (FREESPACE < 200) and (Count > 5) then NewPage",
    "end",
};
// The expressions of kObjectScript, with the for loop's bound test and step written out as their
// own entries.
const std::vector<std::string> kExpressions = {
    "[Total] > 100", "False", "fsBold", "True", "1", "n <= 3", "Count + n", "n + 1", "(FREESPACE < 200) and (Count > 5)",
    "NewPage(0)",
};

// Members are built in declaration order: resolver takes scope and binding takes resolver, so
// reordering them would hand over an unbuilt object.
struct Engine {
  Engine() { EngineVariables().Clear(); }
  ~Engine() { EngineVariables().Clear(); }
  TfrPlainScope scope;
  TfrResolver resolver{scope};
  TfrResolverBinding binding{resolver};
};

void BM_LoopBaseline(benchmark::State& state) {
  Engine e;
  TfrParser& parser = EngineParser();
  // Both expressions are converted to postfix once, outside the timed loop, so only evaluation is
  // timed.
  const std::string test = parser.ToPostfix("i < 1000"), step = parser.ToPostfix("i + 1");
  for (auto _ : state) {
    // i restarts at 0 each pass: step is evaluated 1000 times and test 1001 times, the last time
    // giving 0.
    EngineVariables().Set("i", 0);
    while (parser.EvaluatePostfix(test).AsInteger() != 0) EngineVariables().Set("i", parser.EvaluatePostfix(step));
  }
  // One item per loop pass, 1000 per iteration, the same count as BM_RunLoop.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoopBaseline)->Unit(benchmark::kMicrosecond);

void BM_RunLoop(benchmark::State& state) {
  Engine e;
  std::vector<std::string> code, errors;
  // Compiled once; the error list is not inspected.
  EngineInterpreter().CompileScript({"begin i := 0; while i < 1000 do i := i + 1 end"}, code, errors);
  // The script sets i to 0 itself, so every run repeats all 1000 passes.
  for (auto _ : state) EngineInterpreter().RunScript(code);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RunLoop)->Unit(benchmark::kMicrosecond);

// A photo card: the photograph's script and the four captions' scripts of
// the photo sheet, over a report whose host answers zkzh from the card; 30
// cards, every third without a candidate, their photographs small JPEG
// files in a folder of their own.
struct PhotoCards {
  static constexpr int kCards = 30;
  PhotoCards() {
    EngineVariables().Clear();
    folder = std::filesystem::temp_directory_path() / "talven-bench-script";
    std::filesystem::create_directories(folder);
    // A 60 by 80 image filled with 128, encoded once and written as each card's file.
    RgbImage image{60, 80, std::vector<std::uint8_t>(60 * 80 * 3, 128)};
    const std::string jpeg = TfrGraphic::FromImage(image).Bytes();
    for (int i = 0; i < kCards; ++i) {
      // Cards where i % 3 == 2 (2, 5, ..., 29; ten of the 30) get an empty zkzh and no file. Card
      // 0 gets "01011000".
      zkzh.push_back(i % 3 == 2 ? std::string() : "0101" + std::to_string(1000 + i));
      if (!zkzh.back().empty()) std::ofstream(folder / (zkzh.back() + ".jpg"), std::ios::binary) << jpeg;
    }
    report.TemplatePages.Add();
    auto picture = std::make_unique<TfrPictureView>();
    picture->Name = "Photo";
    // The page owns the views; photo and labels are raw pointers that stay valid only while report
    // lives.
    photo = &dynamic_cast<TfrPictureView&>(report.TemplatePages[0].Add(std::move(picture)));
    for (int i = 0; i < 4; ++i) {
      auto memo = std::make_unique<TfrMemoView>();
      memo->Name = "Label" + std::to_string(i + 1);
      labels.push_back(&dynamic_cast<TfrMemoView&>(report.TemplatePages[0].Add(std::move(memo))));
    }
    report.InFinalPass = true;
    // Answers from the card field, so card must be within 0..kCards-1 whenever a script asks for
    // zkzh.
    report.OnGetValue = [this](const std::string& name, Variant& value) {
      if (name == "zkzh") value = Variant(zkzh[static_cast<std::size_t>(card)]);
    };
    binding = std::make_unique<TfrReportBinding>(report);
    // path ends in a slash, so [path] + [zkzh] + '.jpg' names the file written above.
    EngineVariables().Set("path", folder.string() + "/");
    std::vector<std::string> errors;
    EngineInterpreter().CompileScript(
        {"if FINALPASS then", "  if [zkzh] = '' then Picture := '' else LoadFromFile([path] + [zkzh] + '.jpg')"},
        photoCode, errors);
    for (int i = 0; i < 4; ++i) {
      labelCode.emplace_back();
      EngineInterpreter().CompileScript({"Visible := [zkzh] <> ''"}, labelCode.back(), errors);
    }
  }
  ~PhotoCards() {
    // The binding is released before the engine variables and state are cleared.
    binding.reset();
    EngineVariables().Clear();
    EngineState().Reset();
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  std::vector<std::string> zkzh;
  TfrReport report;
  TfrPictureView* photo = nullptr;
  std::vector<TfrMemoView*> labels;
  std::unique_ptr<TfrReportBinding> binding;
  std::vector<std::string> photoCode;
  std::vector<std::vector<std::string>> labelCode;
  int card = 0;
};

void BM_PhotoCardsBaseline(benchmark::State& state) {
  PhotoCards cards;
  // Read once, outside the timed loop.
  const std::string path = EngineVariables().Get("path").AsText();
  for (auto _ : state) {
    for (cards.card = 0; cards.card < PhotoCards::kCards; ++cards.card) {
      Variant id;
      // The host is called directly, once for the photo and once for each label, as each script
      // asks for zkzh.
      cards.report.OnGetValue("zkzh", id);
      const std::string z = id.AsText();
      if (z.empty()) cards.photo->Picture = TfrGraphic();
      else cards.photo->Picture = *TfrGraphic::LoadIfPresent(path + z + ".jpg");
      for (TfrMemoView* label : cards.labels) {
        cards.report.OnGetValue("zkzh", id);
        label->Visible = !id.AsText().empty();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * PhotoCards::kCards);
}
BENCHMARK(BM_PhotoCardsBaseline)->Unit(benchmark::kMicrosecond);

void BM_PhotoCardScripts(benchmark::State& state) {
  PhotoCards cards;
  for (auto _ : state) {
    for (cards.card = 0; cards.card < PhotoCards::kCards; ++cards.card) {
      // CurrentObject is set before each run so that the script acts on this card's view.
      EngineState().CurrentObject = cards.photo;
      EngineInterpreter().RunScript(cards.photoCode);
      for (std::size_t i = 0; i < cards.labels.size(); ++i) {
        EngineState().CurrentObject = cards.labels[i];
        EngineInterpreter().RunScript(cards.labelCode[i]);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * PhotoCards::kCards);
}
BENCHMARK(BM_PhotoCardScripts)->Unit(benchmark::kMicrosecond);

void BM_CompileBaseline(benchmark::State& state) {
  TfrParser parser;
  for (auto _ : state)
    for (const std::string& e : kExpressions) benchmark::DoNotOptimize(parser.ToPostfix(e));
}
BENCHMARK(BM_CompileBaseline)->Unit(benchmark::kMicrosecond);

void BM_CompileObjectScript(benchmark::State& state) {
  std::vector<std::string> code, errors;
  for (auto _ : state) EngineInterpreter().CompileScript(kObjectScript, code, errors);
}
BENCHMARK(BM_CompileObjectScript)->Unit(benchmark::kMicrosecond);

void BM_CompileLongLine(benchmark::State& state) {
  std::string line = "x:=a";
  while (line.size() + 3 < static_cast<std::size_t>(state.range(0))) line += "+a";
  const std::vector<std::string> source = {line};
  std::vector<std::string> code, errors;
  for (auto _ : state) EngineInterpreter().CompileScript(source, code, errors);
  // Counting bytes makes the two lengths comparable: linear compile time shows as equal throughput
  // for both.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_CompileLongLine)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talven

// BENCHMARK_MAIN supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
