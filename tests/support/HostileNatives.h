// A script that calls every method of every native class, and every class's constructor, with
// wrong arguments: none, undefined, null, NaN, huge numbers, strings, objects whose getters throw,
// objects of the other classes and the receiver itself; on the class's prototype, on objects of
// other classes, on nothing, and on the live objects it finds. The classes and their methods are
// read from the global object at run time: a class is a global function with enumerable methods
// of its own or on its prototype (the built-in classes have none). Every object a call returns
// joins the receivers and arguments of later calls.
//
// A native may fail without an exception (an uncatchable end, as the classes' "fails without a
// message" do), which ends the script's current call from the host. So the run is a stepper kept
// on the global object: hostileNatives.run(n) makes the next n calls, counting each before it is
// made, and a new call from the host goes on after the one that ended the last.
#pragma once

namespace hostiletest {

inline constexpr char kHostileNativesScript[] = R"JS(
var hostileNatives = globalThis.hostileNatives || (function () {
  var poison = {};
  ['x', 'y', 'z', 'w', 'r', 'g', 'b', 'a', 'min', 'max', 'origin', 'direction', 'length', '0', '1'].forEach(
      function (key) {
        Object.defineProperty(poison, key, {get: function () { throw new Error('hostile getter ' + key); }});
      });
  var poisonText = {
    toString: function () { throw new Error('hostile toString'); },
    valueOf: function () { throw new Error('hostile valueOf'); }
  };
  var poisonArray = new Proxy([], {get: function () { throw new Error('hostile array'); }});
  var poisonMatrix = [];
  for (var i = 0; i < 16; ++i) Object.defineProperty(poisonMatrix, i, {get: function () { throw new Error('hostile element'); }});
  // A lighter run (globalThis.hostileLight) keeps the kinds of value that natives treat apart, each
  // once, and fewer receivers: for a player that runs the calls a few hundred a frame.
  var light = globalThis.hostileLight === true;
  var fixed = light ? [undefined, null, NaN, 1e308, -0, 'x'.repeat(4096), {}, poison, poisonText, poisonMatrix,
                       Symbol('hostile')]
                    : [undefined, null, NaN, Infinity, -Infinity, 1e308, -1e308, 4294967296, -2147483649, -0, 0.5, -7,
                       '', 'kDynamic', 'kOrthogonal', 'x'.repeat(4096), {}, [], [1, 2, 3], poison, poisonText,
                       poisonArray, poisonMatrix, Symbol('hostile'), function () { throw new Error('hostile callback'); },
                       true];

  var classes = [];
  Object.getOwnPropertyNames(globalThis).forEach(function (name) {
    var value = globalThis[name];
    if (typeof value !== 'function' || name === 'hostileNatives') return;
    var methods = [];
    var holders = [[value, true]];
    if (value.prototype && typeof value.prototype === 'object') holders.push([value.prototype, false]);
    holders.forEach(function (holder) {
      Object.keys(holder[0]).forEach(function (key) {
        var method;
        try { method = holder[0][key]; } catch (e) { return; }
        if (typeof method === 'function') methods.push({name: key, fn: method, isStatic: holder[1]});
      });
    });
    if (methods.length > 0) classes.push({name: name, ctor: value, methods: methods});
  });

  var pool = {};
  function classOf(object) {
    for (var c = 0; c < classes.length; ++c) {
      if (object instanceof classes[c].ctor) return classes[c].name;
    }
    return null;
  }
  function keep(object) {
    if (object === null || typeof object !== 'object') return;
    var name = classOf(object);
    if (name === null) {
      // Records and arrays the natives return hold objects too.
      if (Array.isArray(object)) object.slice(0, 4).forEach(keep);
      else Object.keys(object).slice(0, 4).forEach(function (key) {
        var inner = object[key];
        if (inner !== null && typeof inner === 'object' && classOf(inner) !== null) keep(inner);
      });
      return;
    }
    var list = pool[name] || (pool[name] = []);
    if (list.length < 3 && list.indexOf(object) < 0) list.push(object);
  }
  function others(except) {
    var found = [];
    Object.keys(pool).forEach(function (name) {
      if (name !== except && pool[name].length > 0) found.push(pool[name][0]);
    });
    return found;
  }
  function argumentLists(self, live) {
    var lists = [[]];
    fixed.concat(live, [self]).forEach(function (value, index) {
      lists.push([value]);
      if (!light || index < 3) lists.push([value, value, value]);
    });
    lists.push([poison, poison, poison, poison, poison, poison, poison]);
    lists.push([1, 2, 3, 4, 5, 6, 7]);
    return lists;
  }

  // The calls of one method: every receiver with every argument list.
  function callsOf(klass, method) {
    var receivers = method.isStatic ? [klass.ctor, undefined, {}].slice(0, light ? 1 : 3)
                                    : [klass.ctor.prototype, undefined, {}].slice(0, light ? 1 : 3)
                                          .concat(others(klass.name).slice(0, light ? 1 : 2), pool[klass.name] || []);
    var calls = [];
    receivers.forEach(function (self) {
      argumentLists(self, others(null).slice(0, 6)).forEach(function (args) { calls.push([self, args]); });
    });
    return calls;
  }

  var state = {classes: classes, calls: 0, failures: 0, c: 0, m: -1, k: 0, batch: null};
  function nextCall() {
    for (;;) {
      if (state.c >= classes.length) return null;
      var klass = classes[state.c];
      if (state.batch !== null && state.k < state.batch.length) {
        var made = state.batch[state.k++];
        return [klass, state.m, made[0], made[1]];
      }
      state.m++;
      state.k = 0;
      if (state.m > klass.methods.length) {
        state.c++;
        state.m = -1;
        state.batch = null;
        continue;
      }
      // Index methods.length stands for the constructor, with and without new.
      state.batch = state.m < klass.methods.length ? callsOf(klass, klass.methods[state.m])
                                                   : argumentLists(undefined, others(null).slice(0, 6))
                                                         .map(function (args) { return [undefined, args]; });
    }
  }
  function run(count) {
    for (var n = 0; n < count; ++n) {
      var call = nextCall();
      if (call === null) return true;
      state.calls++;
      var klass = call[0], result;
      try {
        if (call[1] < klass.methods.length) {
          result = klass.methods[call[1]].fn.apply(call[2], call[3]);
          // A paused scene calls no script: the run that paused it resumes it.
          if (klass.methods[call[1]].name === 'setPause') resumeScenes();
        } else {
          result = state.calls % 2 === 0 ? Reflect.construct(klass.ctor, call[3]) : klass.ctor.apply(undefined, call[3]);
        }
        keep(result);
      } catch (e) {
        state.failures++;
      }
    }
    return nextCallDone();
  }
  function resumeScenes() {
    (pool.Scene || []).forEach(function (scene) {
      try { scene.setPause(false); } catch (e) {}
    });
  }
  function nextCallDone() { return state.c >= classes.length; }
  function seed(objects) { objects.forEach(keep); }
  return {run: run, seed: seed, done: nextCallDone, state: state,
          classNames: function () { return classes.map(function (c) { return c.name; }); }};
})();
globalThis.hostileNatives = hostileNatives;
)JS";

}  // namespace hostiletest
