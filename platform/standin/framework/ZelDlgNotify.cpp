// The stand-in's message boxes (ZelDlgNotify.h): each box shown is journaled and answered from
// the answers the host controls queued or provide.
#include "ZelDlgNotify.h"

#include <deque>
#include <string>

#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"

// Answers message boxes from a script instead of waiting for a user. DisplayBlocked takes the next
// answer from one process-wide scripted user, keeps text, title and answer in the dialog, and
// reports the box to the journal. The free functions at the end fill that scripted user with
// queued answers or a provider, and a platform reset empties both. Since DisplayBlocked returns at
// once, answers must be in place before the box is displayed.
ZEL_DEFINE_CLASS(ZelDlgNotify, ZelDialog, "ZelFramework")

namespace {

struct ScriptedUser {
  std::deque<int> answers;
  ZelBoxAnswerProvider provider;
};

ScriptedUser& User() {
  static ScriptedUser* user = new ScriptedUser;
  return *user;
}

const bool g_ResetRegistered = [] {
  ZelRegisterReset([] {
    User().answers.clear();
    User().provider = nullptr;
  });
  return true;
}();

// Queued answers go first, in the order they came. With 6 and 7 queued and a provider set, two
// boxes get 6 and 7 and the third asks the provider.
int NextAnswer(const ZelShownBox& box) {
  ScriptedUser& user = User();
  if (!user.answers.empty()) {
    const int answer = user.answers.front();
    user.answers.pop_front();
    return answer;
  }
  // Copied: the provider may replace itself while it answers.
  if (ZelBoxAnswerProvider provider = user.provider) return provider(box);
  return ZelDlgNotify::kDefaultAnswer;
}

}  // namespace

ZelDlgNotify::ZelDlgNotify(ZelDialog* parent, const ZelString& name, int style)
    : ZelDialog(parent, name), _Style(style) {}

ZelDlgNotify::~ZelDlgNotify() = default;

int ZelDlgNotify::DisplayBlocked(const ZelUnicodeString& text, const ZelUnicodeString& title) {
  // Keeps the dialog alive through the call: the provider runs host code that may drop the last
  // other reference, and members are still written and read afterwards.
  ZelDlgNotify_var hold(this);
  _Text = text;
  _Title = title;
  _Answer = NextAnswer({GetName(), _Style, title, text});
  ZelHostJournal::Report({"box",
                          {{"name", std::string(GetName().c_str())},
                           {"style", std::int64_t{_Style}},
                           {"title", std::string(title.Utf8())},
                           {"text", std::string(text.Utf8())},
                           {"answer", std::int64_t{_Answer}},
                           {"parent", std::string(GetFather() ? GetFather()->GetName().c_str() : "")},
                           {"visibility", std::int64_t{GetVisibility()}}}});
  return _Answer;
}

void ZelDlgNotify::SetVisibility(int visibility) {
  ZelDialog::SetVisibility(visibility);
  ZelHostJournal::Report(
      {"box.visibility", {{"name", std::string(GetName().c_str())}, {"visibility", std::int64_t{visibility}}}});
}

void ZelQueueBoxAnswer(int answer) { User().answers.push_back(answer); }
void ZelClearBoxAnswers() { User().answers.clear(); }
int ZelPendingBoxAnswers() { return static_cast<int>(User().answers.size()); }
void ZelSetBoxAnswerProvider(ZelBoxAnswerProvider provider) { User().provider = std::move(provider); }
