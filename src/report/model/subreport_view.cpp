/*
 * Streams the subreport placeholder as the base view's form followed by the shown page's index as
 * one int32. That is the single field TextFields visits as "ShownPage".
 */
#include "report/model/subreport_view.h"

#include "report/model/text_fields.h"

namespace talven {

TfrSubReportView::TfrSubReportView() {
  NameStem = "SubReport";
  TypeCode = gtSubReport;
}

void TfrSubReportView::RegisterProperties() { RegisterShortList(); }

void TfrSubReportView::ReadFromStream(TfrStream& s) {
  TfrView::ReadFromStream(s);
  ShownPage = s.ReadI32();
}

void TfrSubReportView::TextFields(TfrFieldVisitor& fields) { fields.Int("ShownPage", ShownPage); }

void TfrSubReportView::WriteToStream(TfrStream& s) {
  TfrView::WriteToStream(s);
  TfrStreamFieldWriter writer(s);
  TextFields(writer);
}

}  // namespace talven
