/*
 * Fills the organisation tree from four queries inside one database read: the authority's name as
 * the root, then each province, the cities whose codes begin with the province code, and each
 * city's test centres. The city and centre queries are closed, given a new parameter and reopened
 * for every parent row, so the nested loops reuse the same three data sets.
 */
#include "tree/build_org_tree.h"

#include "base/text.h"
#include "data/dataset.h"

namespace talven {

void BuildOrgTree(OrgTree& tree, HostConnection* connection) {
  // One read of the database for the whole tree.
  const ReadingTogether reading(connection);
  DataSet q0(connection), q1(connection), q2(connection), q3(connection);
  q0.SetCommandText("select dwmc from t_scbjg where jb=0 ");
  q1.SetCommandText("select dm,dwmc from v_ssjg order by dm");
  q2.SetCommandText("select dm,dwmc from v_dsjg where dm like :dm order by dm");
  q3.SetCommandText("select dm,dwmc from v_kdjg where szds=:dsdm order by dm");

  q0.Open();
  // Without a level-0 row the root still exists with a fixed text, so provinces always have a
  // parent.
  OrgNode* root = tree.Add(nullptr, q0.IsEmpty() ? std::string("00-Orvu") : "00-" + q0.FieldByName("dwmc").AsString());

  q1.Open();
  // The fields of an open data set read whichever row is current.
  const Field provinceDm = q1.FieldByName("dm"), provinceName = q1.FieldByName("dwmc");
  for (q1.First(); !q1.Eof(); q1.Next()) {
    const std::string provinceCode = provinceDm.AsString();
    OrgNode* province = tree.Add(root, provinceCode + "-" + provinceName.AsString());
    q2.Close();
    // The trailing "%" makes the like match every city code that starts with the province code;
    // for example, province 11 matches 1101 and 1102.
    q2.SetParam(0, provinceCode + "%");
    q2.Open();
    const Field cityDm = q2.FieldByName("dm"), cityName = q2.FieldByName("dwmc");
    for (q2.First(); !q2.Eof(); q2.Next()) {
      const std::string cityCode = cityDm.AsString();
      // A city node shows only the city's own two characters.
      const std::string own = cityCode.size() >= 2 ? cityCode.substr(cityCode.size() - 2) : cityCode;
      OrgNode* city = tree.Add(province, own + "-" + cityName.AsString());
      q3.Close();
      q3.SetParam(0, cityCode);
      q3.Open();
      const Field centreDm = q3.FieldByName("dm"), centreName = q3.FieldByName("dwmc");
      for (q3.First(); !q3.Eof(); q3.Next()) tree.Add(city, centreDm.AsString() + "-" + centreName.AsString());
    }
  }
}

}  // namespace talven
