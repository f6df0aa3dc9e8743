// An engine library that loads but lacks the entry point, as a damaged or foreign file in the
// runtime's folder would: the loader must call the runtime unusable, not missing.
extern "C" __declspec(dllexport) int StandInUnusable() {
  return 0;
}
