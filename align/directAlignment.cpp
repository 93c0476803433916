#include "align/directAlignment.h"

#include <cmath>
#include <optional>

#include "align/angleCompletion.h"
#include "align/shiftEstimate.h"
#include "core/correntropy.h"
#include "core/mathConstants.h"
#include "core/polar.h"
#include "core/resample.h"
#include "core/sizeInt.h"

namespace {

// A step below one pixel and one degree leaves nothing for the next iteration.
bool chainSettled(double deltaRow, double deltaCol, double deltaAngle) {
  return std::fabs(deltaRow) < 1.0 && std::fabs(deltaCol) < 1.0 && deltaAngle < 1.0;
}

// Cosine and sine of an angle in degrees. Whole quarter turns get 0 and
// +-1 exactly: cos(pi/2) in double is 6e-17, and a shift of 1e-16 where 0
// belongs puts a sample just outside the image, which the wrap-around of the
// resampling then takes from the opposite edge.
void quarterTurnSines(double degrees, double& cs, double& sn) {
  const double turn = std::fmod(degrees, 360.0);
  if (std::isfinite(turn) && std::fmod(turn, 90.0) == 0.0) {
    static const double cosines[4] = {1.0, 0.0, -1.0, 0.0};
    static const double sines[4] = {0.0, 1.0, 0.0, -1.0};
    const int quarter = (static_cast<int>(turn / 90.0) + 4) % 4;
    cs = cosines[quarter];
    sn = sines[quarter];
    return;
  }
  const double t = degrees * pi / 180.0;
  cs = std::cos(t);
  sn = std::sin(t);
}

}  // namespace

phi rotateFFTX(const imageReal<float>& fixed, const imageReal<float>& moving) {
  return phi{bestAngle(polarCorrelation(fixed, moving)), 0.0, 0.0};
}

phi addRotationStep(const phi& record, double deltaAngle) {
  // The working image is shift(rotate(moving, angle), s); turning it by d
  // about the centre gives shift(rotate(moving, angle + d), R(d) s), with R(d)
  // the counter-clockwise turn as displayed in (row, column) coordinates.
  double cs = 0.0;
  double sn = 0.0;
  quarterTurnSines(deltaAngle, cs, sn);
  return phi{record.angle + deltaAngle, record.rowShift * cs - record.colShift * sn,
             record.rowShift * sn + record.colShift * cs};
}

double reduceDirectAngle(double angle) {
  // The chain reaches at most two turns; the guards only keep a fed-in
  // infinity or huge value from looping forever.
  if (!std::isfinite(angle)) return angle;
  if (angle > 360.0 * 1024.0) angle = std::fmod(angle, 360.0);
  while (angle > 360.0) angle -= 360.0;
  return angle;
}

phi limitDirectShift(const phi& record) {
  if constexpr (isSmallBuild) return withTrustedShift(record);
  return record;
}

directChain runDirectChain(const imageReal<float>& moving, bool translationFirst, const directChainSteps& steps) {
  directChain chain;
  chain.working = moving;
  double deltaRow = 0.0;
  double deltaCol = 0.0;
  double deltaAngle = 0.0;

  const auto translationStep = [&]() {
    const phi s = steps.translation(chain.working);
    deltaRow = s.rowShift;
    deltaCol = s.colShift;
    chain.working = shift(chain.working, static_cast<float>(deltaRow), static_cast<float>(deltaCol));
    // A shift applied after the turn adds to the record as it is.
    chain.record.rowShift += deltaRow;
    chain.record.colShift += deltaCol;
  };
  const auto rotationStep = [&]() {
    deltaAngle = steps.rotation(chain.working);
    chain.working = rotate(chain.working, static_cast<float>(deltaAngle));
    chain.record = addRotationStep(chain.record, deltaAngle);
  };

  while (chain.iterations < directChainIterations) {
    ++chain.iterations;
    if (translationFirst) {
      translationStep();
      rotationStep();
    } else {
      rotationStep();
      translationStep();
    }
    chain.record.angle = reduceDirectAngle(chain.record.angle);
    if (chainSettled(deltaRow, deltaCol, deltaAngle)) break;
  }
  return chain;
}

namespace {

// The ring positions of the images' shape, made at the first rotation step of
// one alignment and used by all of its steps, so that their sines and cosines
// are computed once per alignment rather than once per step. Made lazily: by
// then a translation step (or the correlation's own check) has refused images
// of different shapes, so every error is the one the steps would give.
class alignmentRings {
public:
  double rotation(const imageReal<float>& fixed, const imageReal<float>& working) {
    if (fixed.shape[0] != working.shape[0] || fixed.shape[1] != working.shape[1])
      return rotateFFTX(fixed, working).angle;
    if (!positions) positions = makeRingPositions(fixed.shape[0], fixed.shape[1]);
    return bestAngle(polarCorrelation(fixed, working, *positions));
  }

private:
  std::optional<ringPositions> positions;
};

directChain runDirectChain(const imageReal<float>& fixed, const imageReal<float>& moving, bool translationFirst,
                           alignmentRings& rings) {
  directChainSteps steps;
  steps.translation = [&fixed](const imageReal<float>& working) { return shiftFFTX(fixed, working); };
  steps.rotation = [&fixed, &rings](const imageReal<float>& working) { return rings.rotation(fixed, working); };
  return runDirectChain(moving, translationFirst, steps);
}

}  // namespace

phi chooseDirectRecord(const imageReal<float>& fixed, const imageReal<float>& moving, const phi& first,
                       const phi& second) {
  // Both records are scored on the untouched moving image; a tie goes to the
  // chain that starts with the rotation.
  const float firstScore = correntropy(fixed, applyPhi(moving, first));
  const float secondScore = correntropy(fixed, applyPhi(moving, second));
  return firstScore > secondScore ? first : second;
}

directChain runDirectChain(const imageReal<float>& fixed, const imageReal<float>& moving, bool translationFirst) {
  alignmentRings rings;
  return runDirectChain(fixed, moving, translationFirst, rings);
}

phi alignFFTX(const imageReal<float>& fixed, const imageReal<float>& moving) {
  alignmentRings rings;
  const directChain first = runDirectChain(fixed, moving, true, rings);
  const directChain second = runDirectChain(fixed, moving, false, rings);
  return limitDirectShift(chooseDirectRecord(fixed, moving, first.record, second.record));
}
