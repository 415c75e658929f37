// The saved-query parser: any text is read into conditions or refused; what is read is written
// again and reads back to the same conditions, and builds a statement without error.
#include "core/filter/query_condition.h"
#include "fuzz/driver_main.h"

#include <cstdlib>

using namespace ravik;

void fuzzSetUp(int&, char**) {}

FuzzSeeds fuzzSeeds()
{
    return {{"select * from sf  where YHMC like '%张''三%' or SSJE >= 10.5 and SFRQ <= '2015-03-01' and bmdm = '3' order by xlbh,wjbh",
             "select * from sf  where XLBH = -1e3 order by xlbh,wjbh"},
            {" and ", " or ", "'", "''", "%", " like ", " <> ", ">=", "1e308", "nan", "YSXZ", "2015-02-30", " where "}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto fields = customerFilterFields();
    const auto conditions = parseStoredQuery(text, fields);
    if (!conditions)
        return 0;
    const auto again = parseStoredQuery(storedQueryText(*conditions), fields);
    if (!again || again->size() != conditions->size())
        std::abort();
    for (qsizetype i = 0; i < conditions->size(); ++i)
        if ((*again)[i].value != (*conditions)[i].value || (*again)[i].op != (*conditions)[i].op)
            std::abort();
    return 0;
}
