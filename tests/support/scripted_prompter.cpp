#include "tests/support/scripted_prompter.h"

namespace ravik::test {

ScopedPrompter::ScopedPrompter()
{
    auto p = std::make_unique<ScriptedPrompter>();
    p_ = p.get();
    Prompter::install(std::move(p));
}

ScopedPrompter::~ScopedPrompter() { Prompter::install(nullptr); }

} // namespace ravik::test
