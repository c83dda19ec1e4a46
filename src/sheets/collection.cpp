/*
 * Copies the candidates of a range of rooms into an in-memory table, one row per candidate.
 * CollectCandidates walks the room list from the first to the last record. For each room it runs
 * CandidateQuery with the room's centre and number, then MergedRoomQuery with the kch of the
 * room's first candidate to find the rooms merged into it, and CopyRoom appends the rows. The
 * order matters: the candidate set must be open on a room before its kch feeds the merged lookup.
 * OpenForRoom wraps both opens so that a database failure names the room.
 */
#include "sheets/collection.h"

#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "data/dataset.h"
#include "sheets/memtable.h"

namespace talven {

// Built once on the first call and returned by reference, so every room reuses the same text.
const std::string& CandidateQuery() {
  static const std::string query =
      "select * from (select kd,zkzh,bmh,xm,sfzh,jbyydm,kch,wzh,jbyy,bssj,b.dwmc,c.kcwz from (select "
      "kd,zkzh,bmh,xm,sfzh,JBYYDM,kch,wzh,JBYY,bssj from (select kd,jb,zkzh,bmh,xm,sfzh,kch,wzh from v_ksxx where "
      "kd=:DM and blcjzl<>'1') a left join Tc_JBYY b on a.jb=b.jbyydm where kch=:KCH) a left join t_scbjg b on "
      "a.kd=b.dm2 left join t_bskcsy c on a.kd=c.kddm and a.kch=c.bskch where a.kd+a.kch not in (select "
      "kddm+bskch from t_bshhkc) union select kd,zkzh,bmh,xm,sfzh,jbyydm,c.hhkch kch,wzh,jbyy,(select max(bssj) "
      "from  (select * from v_ksxx where kd=:DM3) a left join Tc_JBYY b on a.jb=b.jbyydm  where kch in (select "
      "bskch from t_bshhkc where kddm=:DM4 and hhkch=:KCH2 ) group by kd),b.dwmc,c.kcwz from (select "
      "kd,zkzh,bmh,xm,sfzh,JBYYDM,kch,wzh,JBYY,bssj from (select kd,jb,zkzh,bmh,xm,sfzh,kch,wzh from v_ksxx where "
      "kd=:DM1 and blcjzl<>'1') a left join Tc_JBYY b on a.jb=b.jbyydm where kch in (select bskch from t_bshhkc "
      "where kddm=:DM2 and hhkch=:KCH1 )) a left join t_scbjg b on a.kd=b.dm2  join (select a.*,b.kcwz from "
      "t_bshhkc a left join t_bskcsy b on a.hhkch=b.bskch and a.kddm=b.kddm) c on a.kd=c.kddm and a.kch=c.bskch) a "
      "order by zkzh";
  return query;
}

std::string MergedRoomQuery(const std::string& kch, const std::string& kddm) {
  // Each single quote is doubled, so O'B goes in as 'O''B'.
  return "select * from t_bshhkc where hhkch ='" + ReplaceAll(kch, "'", "''") + "' and kddm='" +
         ReplaceAll(kddm, "'", "''") + "'";
}

namespace {

// A database error while a room is read says which room it was (a database
// replaced under a running print, a view that is gone).
void OpenForRoom(DataSet& set, const std::string& centre, const std::string& room) {
  // A ConvertError passes on as it is, without the room added; any other Error is rethrown with
  // the centre and room appended to its message.
  try {
    set.Open();
  } catch (const ConvertError&) {
    throw;
  } catch (const Error& e) {
    throw Error(e.message() + " (reading the candidates of room " + room + " of test centre " + centre + ")");
  }
}

// Appends the room's candidates; a host room of merged rooms lists their
// codes as its language.
void CopyRoom(DataSet& roomCandidates, const std::string* mergedCodes, TMemTable& candidates) {
  // The fields looked up once a room: a field reads the row that is current
  // when it is asked.
  struct Copied {
    Field from;
    TMemField to;
  };
  // Looks a name up in both data sets once per room. On the TMemTable side an unknown name throws
  // before any row of the room is appended.
  const auto copied = [&](const char* name) {
    return Copied{roomCandidates.FieldByName(name), candidates.FieldByName(name)};
  };
  const Copied texts[] = {copied("dwmc"), copied("zkzh"), copied("xm"), copied("sfzh"), copied("kcwz")};
  const Copied jbyy = copied("jbyy"), jbyydm = copied("jbyydm"), kch = copied("kch"), bmh = copied("BMH"),
               wzh = copied("wzh"), bssj = copied("bssj");
  const TMemField rs = candidates.FieldByName("rs");
  // A text cell goes over as it is, without a copy of its own on the way.
  const auto copyText = [](const Copied& f) {
    const Variant& v = f.from.Value();
    if (v.IsText())
      f.to.SetAsString(v.textValue());
    else
      f.to.SetAsString(v.AsText());
  };
  // Read before the loop: every row of the room gets the room's total as rs, for example 30 on
  // each of 30 candidates.
  const int count = roomCandidates.RecordCount();
  for (roomCandidates.First(); !roomCandidates.Eof(); roomCandidates.Next()) {
    candidates.Append();
    for (const Copied& f : texts) copyText(f);
    rs.SetAsInteger(count);
    // A host room's rows show the merged codes in place of both jbyy fields; other rooms copy the
    // query's values.
    jbyy.to.SetAsString(mergedCodes != nullptr ? *mergedCodes : jbyy.from.AsString());
    jbyydm.to.SetAsString(mergedCodes != nullptr ? *mergedCodes : jbyydm.from.AsString());
    // The room number is stored trimmed, while the text fields above go over unchanged.
    kch.to.SetAsString(Trim(kch.from.AsString()));
    copyText(bmh);
    wzh.to.SetAsInteger(wzh.from.AsInteger());
    bssj.to.SetAsFloat(bssj.from.AsFloat());
    candidates.Post();
  }
}

}  // namespace

void CollectCandidates(DataSet& rooms, DataSet& roomCandidates, DataSet& mergedRooms,
                       const std::function<std::string()>& firstRecord,
                       const std::function<std::string()>& lastRecord, TMemTable& candidates) {
  // Both ends are parsed with StrToInt. lastRecord is called again on each turn, so a change to
  // its text during the walk moves the stop.
  rooms.SetRecNo(StrToInt(firstRecord()));
  candidates.Empty();
  while (rooms.RecNo() <= StrToInt(lastRecord())) {
    const std::string centre = rooms.FieldByName("考点代码"_gbk).AsString();
    const std::string room = rooms.FieldByName("笔试考场号"_gbk).AsString();

    roomCandidates.Close();
    roomCandidates.SetCommandText(CandidateQuery());
    // The same centre fills all five DM parameters and the same room fills the three KCH ones,
    // because each half of the union asks for them separately.
    for (const char* p : {"DM", "DM1", "DM2", "DM3", "DM4"}) roomCandidates.SetParam(p, centre);
    for (const char* p : {"KCH", "KCH1", "KCH2"}) roomCandidates.SetParam(p, room);
    OpenForRoom(roomCandidates, centre, room);

    mergedRooms.Close();
    mergedRooms.SetCommandText(
        MergedRoomQuery(roomCandidates.IsEmpty() ? std::string() : roomCandidates.FieldByName("kch").AsString(), centre));
    OpenForRoom(mergedRooms, centre, room);
    std::string merged;  // ",14,15"
    for (mergedRooms.First(); !mergedRooms.Eof(); mergedRooms.Next()) {
      merged += ',';
      merged += mergedRooms.FieldByName("bskch").AsString().substr(0, 2);
    }
    // Merged rows with bskch 14X and 15 build ",14,15", which becomes "14,15". No merged rows
    // leave it empty.
    const std::string mergedCodes = merged.empty() ? merged : merged.substr(1);
    // A code list made only of blanks does not count as a host room.
    const bool isHostRoom = !Trim(mergedCodes).empty();

    // A room with no candidates adds nothing, whether or not rooms are merged into it.
    if (!roomCandidates.IsEmpty()) CopyRoom(roomCandidates, isHostRoom ? &mergedCodes : nullptr, candidates);

    // Checking Eof after Next stops the walk at the end of the list even when lastRecord points
    // further on.
    rooms.Next();
    if (rooms.Eof()) break;
  }
}

}  // namespace talven
