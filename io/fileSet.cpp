/*
 * Replaces a set of files in two passes: each pendingWrite is prepared before any is delivered, so
 * a failed preparation raises with every earlier file untouched; deliveries then run in the order
 * added.
 */
#include "io/fileSet.h"

#include <optional>
#include <utility>

#include "core/baseException.h"
#include "io/signalsHeld.h"

void fileSet::add(std::string path, const char* kind, fileBody body, const wholeFileOptions& options) {
  auto write = std::make_unique<pendingWrite>(path, options, std::move(body));
  members.push_back({std::move(path), kind, std::move(write)});
}

void fileSet::write() {
  for (const member& file : members)
    if (!file.write->prepare()) throw baseException(unableToWrite(file.kind, file.path, file.write->failure()));
  // Held only across deliveries that just put a file in place: dropped before a body written at
  // its turn, taken again for the next other one.
  std::optional<signalsHeld> held;
  for (const member& file : members) {
    // A body written at its turn may wait on a pipe for long: it can be
    // interrupted.
    if (file.write->writesAtDelivery())
      held.reset();
    else if (!held)
      held.emplace();
    if (!file.write->deliver()) {
      held.reset();
      throw baseException(unableToWrite(file.kind, file.path, file.write->failure()));
    }
  }
}
