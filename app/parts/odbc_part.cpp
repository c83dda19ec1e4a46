// The odbc part (talven_odbc.so): the ODBC route of the host connection
// over Qt SQL. The program opens it for an odbc: connection (base/parts.h).
#include "app/parts/part_entry.h"
#include "base/qt/qt_messages.h"
#include "data/qt_sql_connection.h"

TALVEN_PART_START() {
  talven::InstallQtMessageFilter();
  talven::InstallOdbcRoute();
}
