/*
 * Links report datasets to the data sets they walk, and keeps each link valid: every setter moves
 * its free-notification registration from the old target to the new one, and Notification clears a
 * pointer whose target is being destroyed. TfrDBDataSet walks either a direct data set or the one
 * behind a data source. Init and Exit bracket a walk by opening, bookmarking, restoring and
 * closing. First, Next, Prior and Eof add the reCurrent range and the rule for stepping off the
 * last row. ResolveDataSource turns a band's text into an initialized dataset, and
 * SetBandDataSource hands that dataset to the band.
 */
#include "report/engine/datasets.h"

#include "base/convert.h"
#include "base/error.h"
#include "report/model/band.h"
#include "report/model/report.h"

namespace talven {

void ReportDataSource::SetDataSet(ReportDataSet* dataSet) {
  if (dataSet_ != nullptr) dataSet_->RemoveFreeNotification(*this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->FreeNotification(*this);
}

void ReportDataSource::Notification(TfrComponent& destroyed) {
  if (&destroyed == dataSet_) dataSet_ = nullptr;
}

void TfrDBDataSet::Watch(TfrComponent* oldOne, TfrComponent* newOne) {
  if (oldOne != nullptr) oldOne->RemoveFreeNotification(*this);
  if (newOne != nullptr) newOne->FreeNotification(*this);
}

void TfrDBDataSet::SetDataSet(ReportDataSet* dataSet) {
  Watch(dataSource_, nullptr);
  dataSource_ = nullptr;
  Watch(dataSet_, dataSet);
  dataSet_ = dataSet;
}

// A null source leaves the direct data set alone; only installing a real source drops it, so the
// two links are never both set.
void TfrDBDataSet::SetDataSource(ReportDataSource* dataSource) {
  if (dataSource != nullptr) {
    Watch(dataSet_, nullptr);
    dataSet_ = nullptr;
  }
  Watch(dataSource_, dataSource);
  dataSource_ = dataSource;
}

void TfrDBDataSet::Notification(TfrComponent& destroyed) {
  if (&destroyed == dataSet_) dataSet_ = nullptr;
  if (&destroyed == dataSource_) dataSource_ = nullptr;
}

ReportDataSet* TfrDBDataSet::GetDataSet() const {
  if (dataSource_ != nullptr && dataSource_->DataSet() != nullptr) return dataSource_->DataSet();
  return dataSet_;
}

ReportDataSet& TfrDBDataSet::Data() const {
  ReportDataSet* data = GetDataSet();
  if (data == nullptr) throw Error("Unable to open dataset " + Name);
  return *data;
}

// The bookmark is taken after Open and OnOpen, so it marks the row the walk starts from; First
// (rbCurrent) and Next (reCurrent) use it, and Exit returns to it.
void TfrDBDataSet::Init() {
  ReportDataSet& data = Data();
  if (OpenDataSource) data.Open();
  if (OnOpen) OnOpen(*this);
  bookmark_.reset();
  if (RangeBegin == rbCurrent || RangeEnd == reCurrent) bookmark_ = data.Bookmark();
  eof_ = false;
  pastEnd_ = false;
}

void TfrDBDataSet::Exit() {
  ReportDataSet& data = Data();
  if (bookmark_) {
    data.GotoBookmark(*bookmark_);
    bookmark_.reset();
  }
  if (OnClose) OnClose(*this);
  if (CloseDataSource) data.Close();
}

void TfrDBDataSet::First() {
  ReportDataSet& data = Data();
  if (RangeBegin == rbCurrent && bookmark_) data.GotoBookmark(*bookmark_);
  else data.First();
  eof_ = false;
  pastEnd_ = false;
  TfrDataset::First();
}

void TfrDBDataSet::Next() {
  ReportDataSet& data = Data();
  eof_ = false;
  // The check comes before moving. For example, with the bookmark on row 5 and First landing on
  // row 3, Next moves to 4 and then to 5. The following Next finds row 5 equal to the bookmark and
  // reports the end without moving.
  if (RangeEnd == reCurrent && bookmark_ && data.Bookmark() == *bookmark_) {
    eof_ = true;
    return;
  }
  if (pastEnd_) return;
  // Only a step that reaches the end from a real row is taken back; a data set already at Eof is
  // not moved back onto anything.
  const bool wasAtEnd = data.Eof();
  data.Next();
  if (data.Eof() && !wasAtEnd) {
    // Stepping off the last row ends the range on it: the footers that close
    // the data read the last record's fields.
    data.Prior();
    pastEnd_ = true;
  }
  TfrDataset::Next();
}

void TfrDBDataSet::Prior() {
  // After stepping off the end, the data set still stands on the last row, so Prior only clears
  // the flag.
  if (pastEnd_) pastEnd_ = false;
  else Data().Prior();
  TfrDataset::Prior();
}

bool TfrDBDataSet::Eof() {
  ReportDataSet& data = Data();
  return TfrDataset::Eof() || data.Eof() || eof_ || pastEnd_;
}

TfrResolvedDataset ResolveDataSource(const TfrReport& report, std::string_view text) {
  TfrResolvedDataset result;
  if (text.empty() || text.find(';') != std::string_view::npos) return result;
  if (text.front() >= '1' && text.front() <= '9') {
    auto counted = std::make_unique<TfrUserDataset>();
    counted->RangeEnd = reCount;
    counted->RangeEndCount = StrToInt(text);
    result.Dataset = counted.get();
    result.Owned = std::move(counted);
  } else {
    TfrComponent* component = FindComponentByPath(report, text);
    if (component == nullptr) return result;
    result.Dataset = dynamic_cast<TfrDataset*>(component);
    if (result.Dataset == nullptr) throw Error("Invalid class typecast");
  }
  result.Dataset->Init();
  return result;
}

void SetBandDataSource(TfrBand& band, const TfrReport& report, std::string_view text) {
  band.ReleaseDatasets();
  TfrResolvedDataset resolved = ResolveDataSource(report, text);
  band.BandDataset = resolved.Dataset;
  band.OwnsDataset = resolved.Owned != nullptr;
  // Ownership passes to the band, which OwnsDataset records; without release the unique_ptr would
  // destroy the dataset while the band still points to it.
  resolved.Owned.release();
}

}  // namespace talven
