#pragma once

namespace velmok::dyno {

// Optional second face of an engine source whose answers depend on elapsed
// time (turbocharger spool). The inertia pull looks for it with a run-time
// type test: before the first sample it calls beginTransientRun with the
// sample period, after the last one endTransientRun. Sweeps and the static
// calculation never call it, so such a source answers them in steady state.
class ITransientControl {
public:
    virtual ~ITransientControl() = default;

    // Switch to time-stepped answers with the given step (s) and put any
    // transient state (shaft speed, controller memory) back to its start values.
    virtual void beginTransientRun(double step_s) = 0;

    // Back to steady-state answers (default step 1 ms).
    virtual void endTransientRun() = 0;
};

}  // namespace velmok::dyno
