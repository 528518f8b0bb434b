#include "app/options.h"

#include <map>

namespace galaxy {
namespace {

enum class Kind { Number, Word, File };

struct Valued {
  Kind kind;
  std::string* text;                 // for an option that must be given
  std::optional<std::string>* maybe; // for one that may be
};

}  // namespace

std::optional<std::string> ParseBatchOptions(const std::vector<std::string>& args,
                                             BatchOptions& o) {
  bool batch = false, framesGiven = false;  // --batch is what brought the arguments here
  std::optional<std::string> stars, gravity, spread, logEvery;
  const std::map<std::string, Valued> valued = {
      {"--frames", {Kind::Number, &o.frames, nullptr}},
      {"--stars", {Kind::Number, nullptr, &stars}},
      {"--gravity", {Kind::Number, nullptr, &gravity}},
      {"--spread", {Kind::Number, nullptr, &spread}},
      {"--seed", {Kind::Number, nullptr, &o.seed}},
      {"--open", {Kind::File, nullptr, &o.open}},
      {"--hours", {Kind::Number, nullptr, &o.hours}},
      {"--save", {Kind::File, nullptr, &o.save}},
      {"--save-every", {Kind::Number, nullptr, &o.saveEvery}},
      {"--log", {Kind::File, nullptr, &o.log}},
      {"--log-every", {Kind::Number, nullptr, &logEvery}},
      {"--threads", {Kind::Number, nullptr, &o.threads}},
      {"--kernel", {Kind::Word, nullptr, &o.kernel}},
      {"--picture", {Kind::File, nullptr, &o.picture}},
      {"--pictures-every", {Kind::Number, nullptr, &o.picturesEvery}},
      {"--picture-size", {Kind::Number, nullptr, &o.pictureSize}},
      {"--view", {Kind::Word, nullptr, &o.view}},
      {"--video", {Kind::File, nullptr, &o.video}},
      {"--stats", {Kind::File, nullptr, &o.stats}},
      {"--stats-every", {Kind::Number, nullptr, &o.statsEvery}},
  };
  const std::map<std::string, bool*> flags = {
      {"--batch", &batch}, {"--no-cull", &o.noCull}, {"--quiet", &o.quiet}, {"--json", &o.json},
      {"--resume", &o.resume}, {"--check", &o.check}};

  std::map<std::string, int> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0 || a == "--") {
      if (a.size() > 1 && a[0] == '-') return "unknown option " + a;
      return "unexpected argument \"" + a + "\" (options start with --)";
    }
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (const auto v = valued.find(name); v != valued.end()) {
      std::string value;
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else {
        if (i + 1 >= args.size()) return "option " + name + " needs a value";
        // "--stars --frames 5" is a forgotten value, not a star count of "--frames".
        if (args[i + 1].rfind("--", 0) == 0)
          return "option " + name + " needs a value, not the option " + args[i + 1];
        value = args[++i];
      }
      if (value.empty())
        return "option " + name +
               (v->second.kind == Kind::File ? " needs a file name, not an empty one"
                                             : " needs a value, not an empty one");
      if (v->second.text) *v->second.text = value;
      if (v->second.maybe) *v->second.maybe = value;
      if (name == "--frames") framesGiven = true;
    } else if (const auto f = flags.find(name); f != flags.end()) {
      if (eq != std::string::npos) return "option " + name + " takes no value";
      *f->second = true;
    } else {
      return "unknown option " + name;
    }
    if (++seen[name] > 1) return "option " + name + " is given more than once";
  }

  if (!framesGiven) return "--frames K is required";
  for (const auto& [option, needed] : {std::pair{"--hours", "--open"}, std::pair{"--save-every", "--save"},
                                       std::pair{"--stats-every", "--stats"}})
    if (seen.count(option) && !seen.count(needed)) return std::string(option) + " requires " + needed;
  if (o.open)
    for (const char* own : {"--stars", "--spread", "--seed"})
      if (seen.count(own))
        return std::string(own) + " cannot be used with --open (a snapshot brings its own stars)";

  // Entries not given keep the windows' initial texts.
  if (stars) o.galaxy.stars = *stars;
  if (gravity) o.galaxy.gravity = *gravity;
  if (spread) o.galaxy.spread = *spread;
  if (logEvery) o.galaxy.logEvery = *logEvery;
  return std::nullopt;
}

}  // namespace galaxy
