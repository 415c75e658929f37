#include "handheld/core/question.h"

#include <atomic>

namespace qm {

namespace {
std::atomic<QuestionAsker> asker{nullptr};
}

void set_question_asker(QuestionAsker a)
{
    asker = a;
}

bool ask_question(const char* caption, const char* text)
{
    QuestionAsker a = asker;
    return a ? a(caption, text) : false;
}

} // namespace qm
