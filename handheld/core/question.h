#pragma once
// Yes/No questions the library asks its user (overwrite a file?). The host program's window
// code installs the asker; without one every question is answered No, which changes nothing.
namespace qm {

using QuestionAsker = bool (*)(const char* caption, const char* text);
void set_question_asker(QuestionAsker asker);
// True for Yes.
bool ask_question(const char* caption, const char* text);

} // namespace qm
