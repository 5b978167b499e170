// The "Ads" class: static operations over the advertising service (banner, interstitial and
// rewarded video) and the remove-ads state.
#pragma once

// Installs the class's record; before the host starts.
void installAdsClass();
