// Entry of the Linux player. Start-up grows here as the application shell lands.
#include "app/log/QKDebugLog.h"

int main() {
  debugLog("[QKPlayer] start");
  return 0;
}
