#include "engine_fixture.h"

#include "files/snapshot.h"

namespace galaxy::testing {

EngineState EngineTest::State() {
  EngineState s;
  s.stars = std::make_unique<StarTable>(engine->Stars());
  s.run = engine->Run();
  s.goTimer = window.goTimer;
  s.snapshotText = SnapshotText(engine->Stars());
  return s;
}

}  // namespace galaxy::testing
