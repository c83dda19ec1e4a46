// Prepared pages built object by object, as the band engine emits them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "report/model/factory.h"
#include "report/model/memo_view.h"
#include "report/model/picture_view.h"
#include "report/pages/prepared_pages.h"
#include "report/start/engine_start.h"

namespace talven {

// Each test gets its own report and its prepared pages, and engine state is reset before every
// test so no test sees another's leftovers.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine is started first, and only then is its state reset.
    StartReportEngine(nullptr);
    EngineState().Reset();
  }

  // A template page on the virtual printer.
  TfrPage& TemplatePage(int code = 9, int width = 2100, int height = 2970, int orientation = 0) {
    return report.TemplatePages.Add(code, width, height, -1, orientation);
  }

  // Emits a memo onto the last prepared page.
  static TfrMemoView Memo(const std::string& name, int left, int top, int width, int height,
                          const TfrStrings& text = {}) {
    TfrMemoView m;
    m.Name = name;
    m.Left = left;
    m.Top = top;
    m.Width = width;
    m.Height = height;
    m.OutputText = text;
    return m;
  }
  // Objects always go onto the last page's stream, so a page must be appended first; with no pages
  // the index is -1, which PageAt rejects as out of bounds.
  void Emit(TfrView& view) { WritePreparedObject(pages.PageAt(pages.PageCount() - 1).ObjectStream, view); }
  void EmitMemo(const std::string& name, int left, int top, int width, int height, const TfrStrings& text = {}) {
    TfrMemoView m = Memo(name, left, top, width, height, text);
    Emit(m);
  }

  std::string Saved() {
    TfrStream s;
    pages.SaveToStream(s);
    // The whole prepared-pages file, header and trailing byte included, is returned as bytes.
    return s.TakeBytes();
  }
  void Load(const std::string& bytes) {
    TfrStream s(bytes, TfrStream::Origin::File);
    pages.LoadFromStream(s);
  }

  TfrReport report;
  // This reference is bound in declaration order, so report must stay declared above it.
  TfrEMFPages& pages = PreparedPagesOf(report);
};

}  // namespace talven
