#include "app/options.h"

#include <map>

#include "run/options_table.h"

namespace galaxy {
namespace {

// Where each option of the table goes in BatchOptions: a text for a valued option, a switch
// for a flag.
struct Slot {
  std::string* text = nullptr;
  std::optional<std::string>* maybe = nullptr;
  bool* flag = nullptr;
};

std::map<std::string_view, Slot> Slots(BatchOptions& o, std::optional<std::string>& stars,
                                       std::optional<std::string>& gravity,
                                       std::optional<std::string>& spread,
                                       std::optional<std::string>& logEvery) {
  return {
      {"frames", {&o.frames}},
      {"stars", {nullptr, &stars}},
      {"gravity", {nullptr, &gravity}},
      {"spread", {nullptr, &spread}},
      {"seed", {nullptr, &o.seed}},
      {"open", {nullptr, &o.open}},
      {"hours", {nullptr, &o.hours}},
      {"save", {nullptr, &o.save}},
      {"save-every", {nullptr, &o.saveEvery}},
      {"resume", {nullptr, nullptr, &o.resume}},
      {"log", {nullptr, &o.log}},
      {"log-every", {nullptr, &logEvery}},
      {"stats", {nullptr, &o.stats}},
      {"stats-every", {nullptr, &o.statsEvery}},
      {"picture", {nullptr, &o.picture}},
      {"pictures-every", {nullptr, &o.picturesEvery}},
      {"picture-size", {nullptr, &o.pictureSize}},
      {"view", {nullptr, &o.view}},
      {"video", {nullptr, &o.video}},
      {"no-cull", {nullptr, nullptr, &o.noCull}},
      {"threads", {nullptr, &o.threads}},
      {"kernel", {nullptr, &o.kernel}},
      {"quiet", {nullptr, nullptr, &o.quiet}},
      {"json", {nullptr, nullptr, &o.json}},
      {"check", {nullptr, nullptr, &o.check}},
      {"replay", {nullptr, &o.replay}},
      {"at", {nullptr, &o.at}},
      {"from", {nullptr, &o.from}},
      {"to", {nullptr, &o.to}},
      {"cache-mb", {nullptr, &o.cacheMb}},
  };
}

Problem Bad(std::string message, std::string option = "") {
  Problem p = BadInput(std::move(message));
  p.option = std::move(option);  // the option at fault, for a program that reads the refusal
  return p;
}

// What a replay needs besides the table's rules, in the order its words are checked; `given`
// holds the options in the command line's order.
std::optional<Problem> ReplayFault(const BatchOptions& o, const std::vector<std::string>& given) {
  for (const std::string& name : given)
    if (const OptionRow* row = FindOption(std::string_view(name).substr(2)); row && row->use == OptionUse::Run)
      return Bad("--replay cannot be used with " + name, name);
  if (o.at && (o.from || o.to)) return Bad("--at cannot be used with --from or --to");
  if (!o.at && !(o.from && o.to)) return Bad("--replay needs --at F, or --from A and --to B");
  if (!o.save && !o.picture && !o.video && !o.stats)
    return Bad("--replay needs something to write: --save, --picture, --video or --stats");
  if (o.video && o.at) return Bad("--video needs a stretch: --from A --to B");
  return std::nullopt;
}

}  // namespace

bool LooksLikeOption(std::string_view arg) {
  return arg.rfind("--", 0) == 0 || arg == "-h" || arg == "-V";
}

TerminalQuestion AskedFirst(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") return TerminalQuestion::Help;
    if (a == "--version" || a == "-V") return TerminalQuestion::Version;
    if (a.rfind("--", 0) != 0 || a.find('=') != std::string::npos) continue;
    const OptionRow* row = FindOption(std::string_view(a).substr(2));
    if (!row || row->kind == OptionKind::Flag) continue;
    // Its value: one that looks like an option is a forgotten value, which the parser refuses.
    if (i + 1 >= args.size() || LooksLikeOption(args[i + 1])) break;
    ++i;
  }
  return TerminalQuestion::None;
}

Result<BatchOptions> ParseBatchOptions(const std::vector<std::string>& args) {
  BatchOptions o;
  bool batch = false;  // --batch is what brought the arguments here
  std::optional<std::string> stars, gravity, spread, logEvery;
  const std::map<std::string_view, Slot> slots = Slots(o, stars, gravity, spread, logEvery);

  std::map<std::string, int> seen;
  std::vector<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // What follows is no option; batch mode takes no other argument.
      if (i + 1 < args.size())
        return Bad("unexpected argument \"" + args[i + 1] + "\" (options start with --)");
      break;
    }
    if (a.rfind("--", 0) != 0) {
      if (a.size() > 1 && a[0] == '-') return Bad("unknown option " + a);
      return Bad("unexpected argument \"" + a + "\" (options start with --)");
    }
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const std::string_view bare = std::string_view(name).substr(2);
    const OptionRow* row = FindOption(bare);
    bool* flag = nullptr;
    if (name == "--batch") flag = &batch;
    else if (name == "--options-json") flag = &o.optionsJson;
    else if (row && row->kind == OptionKind::Flag) flag = slots.at(row->name).flag;
    if (flag) {
      if (eq != std::string::npos) return Bad("option " + name + " takes no value", name);
      *flag = true;
    } else if (row) {
      std::string value;
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else {
        if (i + 1 >= args.size()) return Bad("option " + name + " needs a value", name);
        // "--stars --frames 5" is a forgotten value, not a star count of "--frames".
        if (LooksLikeOption(args[i + 1]))
          return Bad("option " + name + " needs a value, not the option " + args[i + 1], name);
        value = args[++i];
      }
      if (value.empty())
        return Bad("option " + name +
                   (row->kind == OptionKind::File ? " needs a file name, not an empty one"
                                                  : " needs a value, not an empty one"),
                   name);
      const Slot& slot = slots.at(row->name);
      if (slot.text) *slot.text = value;
      if (slot.maybe) *slot.maybe = value;
    } else {
      return Bad("unknown option " + name, name);
    }
    if (++seen[name] > 1) return Bad("option " + name + " is given more than once", name);
    given.push_back(name);
  }
  if (o.optionsJson) return o;

  if (o.replay) {
    if (auto fault = ReplayFault(o, given)) return *fault;
  } else if (!seen.count("--frames")) {
    return Bad("--frames K is required", "--frames");
  }
  for (const OptionRow& row : OptionsTable()) {
    const std::string option = "--" + std::string(row.name);
    // --resume says what it needs in a sentence of its own, once the numbers are read.
    if (!seen.count(option) || row.name == "resume") continue;
    for (std::string_view needed : row.needs)
      if (!seen.count("--" + std::string(needed)))
        return Bad(option + " requires --" + std::string(needed), option);
  }
  if (o.open)
    for (const char* own : {"--stars", "--spread", "--seed"})
      if (seen.count(own))
        return Bad(std::string(own) + " cannot be used with --open (a snapshot brings its own stars)", own);

  // Entries not given keep the windows' initial texts.
  if (stars) o.galaxy.stars = *stars;
  if (gravity) o.galaxy.gravity = *gravity;
  if (spread) o.galaxy.spread = *spread;
  if (logEvery) o.galaxy.logEvery = *logEvery;
  return o;
}

}  // namespace galaxy
