#include "link_fixture.h"

#include <unistd.h>

namespace qmtest {

ScopedCwd::ScopedCwd(const std::string& dir)
{
    char buf[4096];
    if (getcwd(buf, sizeof buf))
        old_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0);
}

ScopedCwd::~ScopedCwd()
{
    if (!old_.empty())
        (void)chdir(old_.c_str());
}

} // namespace qmtest
