#include "script/host/QKScriptGlobalFunctions.h"

#include <js/Conversions.h>
#include <js/Exception.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "base/QKDebugLog.h"
#include "engine/math/Color.h"
#include "engine/math/MathHelpers.h"
#include "engine/math/Vec3.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"

namespace {

// One log line of the arguments, each followed by a space; nothing without arguments. The line is
// data to the log, so a percent sign in a script's text is printed as it is. Of each text only
// what the line can still show is read (the log cuts its lines): a string of any length costs
// the line's length.
bool logArguments(JSContext* cx, const JS::CallArgs& args, const char* prefix) {
  if (args.length() == 0) return true;
  std::string line = prefix;
  JS::RootedString string(cx);
  for (unsigned i = 0; i < args.length(); ++i) {
    string = args[i].isString() ? args[i].toString() : JS::ToString(cx, args[i]);
    std::string text;
    const std::size_t room = line.size() < kDebugLogMaxChars ? kDebugLogMaxChars - line.size() : 0;
    if (!string || jsReadString(cx, string, room, &text, true) != QKScriptTextRead::kRead) {
      // A script stopped meanwhile (an uncatchable end, nothing pending) stays stopped.
      if (!JS_IsExceptionPending(cx)) return false;
      JS_ClearPendingException(cx);  // an argument that cannot be made a string is left out
      continue;
    }
    line += text;
    line += ' ';
  }
  debugLog("%s", line.c_str());
  return true;
}

bool jsLog(JSContext* cx, const JS::CallArgs& args) { return logArguments(cx, args, "JS Log: "); }

bool jsWarning(JSContext* cx, const JS::CallArgs& args) { return logArguments(cx, args, "JS Log Warning: "); }

bool jsError(JSContext* cx, const JS::CallArgs& args) { return logArguments(cx, args, "JS Log Error: "); }

bool jsBezierPoint(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 5) return true;
  float t = jsToFloat(args[0]);
  engine::Vec3 points[4];
  for (unsigned i = 0; i < 4; ++i) {
    // A point that is no object stays (0, 0, 0); a property getter that throws is a script error.
    if (!jsToVec3(cx, args[i + 1], &points[i]) && JS_IsExceptionPending(cx)) return false;
  }
  engine::Vec3 point = engine::bezierPoint3D(t, points[0], points[1], points[2], points[3]);
  args.rval().setObjectOrNull(jsNewVec3(cx, point));
  return true;
}

// trunc(x × 255) kept in one byte the way an integer is: its low eight bits.
std::uint8_t channelByte(float x) {
  double scaled = std::trunc(static_cast<double>(x) * 255.0);
  if (!(std::fabs(scaled) < 9.0e18)) return 0;  // NaN and values no 64-bit integer holds
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)) & 0xffu);
}

bool jsHSVtoRGB(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments - H, S, V");
  float h = jsToFloat(args[0]);
  float s = jsToFloat(args[1]);
  float v = jsToFloat(args[2]);
  float r = v, g = v, b = v;
  if (s > 0.0f) {
    float hue = h * 360.0f;
    if (hue >= 360.0f) hue = 0.0f;
    hue /= 60.0f;
    double sector = std::trunc(static_cast<double>(hue));
    int i = std::isfinite(sector) && std::fabs(sector) < 8.0 ? static_cast<int>(sector) : -1;
    float f = hue - static_cast<float>(sector);
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  args.rval().setObjectOrNull(jsNewColor3B(cx, engine::Color3B(channelByte(r), channelByte(g), channelByte(b))));
  return true;
}

struct GlobalFunction {
  const char* name;
  JSNative native;
  unsigned declaredArguments;
};

constexpr GlobalFunction kGlobalFunctions[] = {
    {"setTimeout", jsNativeBoundary<jsReturnTrue>, 2},   {"log", jsNativeBoundary<jsLog>, 1},
    {"warning", jsNativeBoundary<jsWarning>, 1},         {"error", jsNativeBoundary<jsError>, 1},
    {"bezierPoint", jsNativeBoundary<jsBezierPoint>, 5}, {"HSVtoRGB", jsNativeBoundary<jsHSVtoRGB>, 3},
};

}  // namespace

void defineScriptGlobalFunctions(JSContext* cx, JS::HandleObject global) {
  for (const GlobalFunction& function : kGlobalFunctions) {
    if (!JS_DefineFunction(cx, global, function.name, function.native, function.declaredArguments, 0)) {
      JS_ClearPendingException(cx);
      debugLog("Function Define Error");
    }
  }
}
