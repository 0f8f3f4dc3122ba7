// The browser contexts of the runs and the targets of their pages, made ahead of the pages
// that take them. Owned by the browser (ZelChromiumBrowser), one per browser.
//
// Each run (from one ZelResetPlatform to the next) has a browser context of its own, so that
// no run sees another's storage, cache or service workers; each page has a target of its own
// in it. Making a context, a target in it, attaching to the target and setting it up for a
// page are round trips to the browser and a new renderer, most of a page's start. So the next
// run's are made ahead, while the run's pages are used: as soon as a page has its target, a
// context for the next run with a spare target of its own. Their commands go out at once and
// nobody waits: each answer moves its spare on as it comes, in the order of the pipe. A spare
// is an about:blank target with the pages' set-up applied (ZelChromiumPage::SetUp), nothing of
// any run in it. A run's later pages (about a third of the suite's) make their targets when
// they open: a spare made ahead for the run's next page went unused at the end of every run,
// and those renderers cost about a fifth of the processor time of a run of many files, more
// than the waits they saved the later pages once several runs share the machine (-j).
//
// A page takes its run's spare, waiting for what the browser has not answered yet (each step
// within the bound of one answer); with none, one is made while it waits. A spare that failed
// gives the page its error, as a target made for the page would; one that failed or whose
// renderer ended before the page asked is let go and another made. When the pages' region
// changed after a spare was set up, it is set up for the region again before the page has it.
// Inside a handler of the browser's events (where no answer is handed on) a page's target is
// made while it waits, each answer awaited in turn.
//
// A reset retires the run's context: the next page disposes of it, with what it still holds,
// and takes the spare of the next run. With the browser's windows shown (ZelWebSetHeaded)
// nothing is made ahead: a person would see the spares.
//
// Single-threaded, as its browser.
#pragma once

#include <memory>
#include <string>

class ZelChromiumBrowser;
class ZelChromiumSession;

class ZelChromiumTargets {
 public:
  // A target handed to a page: attached with a flat session whose events go to the page.
  struct Taken {
    std::string target, session;
  };

  explicit ZelChromiumTargets(ZelChromiumBrowser& browser);
  ~ZelChromiumTargets();
  ZelChromiumTargets(const ZelChromiumTargets&) = delete;
  ZelChromiumTargets& operator=(const ZelChromiumTargets&) = delete;

  // A target of the run's context, set up, its session's events going to `page`; false with
  // the error when the browser gives none.
  bool Take(ZelChromiumSession& page, Taken& taken, std::string& error);
  // The run is over (ZelResetPlatform).
  void Retire() { _Retired = true; }
  // The browser has failed: everything is forgotten, nothing is sent.
  void Forget();

 private:
  class Spare;

  // A spare in `context`, or in a context of its own when `context` is empty: made ahead
  // (its answers handled as they come), or now (each answer waited for).
  std::shared_ptr<Spare> Make(const std::string& context, bool ahead);
  // Waits until the spare is ready or has failed; false with the error when it failed.
  bool Await(Spare& spare, std::string& error);
  // Starts what the next run's first page will take: a context with its spare.
  void MakeAhead();
  // Lets a spare go that no page will take (its target closed, unless its context goes).
  void Drop(std::shared_ptr<Spare>& spare, bool closeTarget);

  ZelChromiumBrowser& _Browser;
  std::string _Context;  // the run's ("" before its first page)
  bool _Retired = false;
  std::shared_ptr<Spare> _Here;  // in the run's context (the next run's spare, once it is this run's)
  std::shared_ptr<Spare> _Next;  // in a context of its own, for the next run
};
