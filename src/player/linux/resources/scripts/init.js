// The value classes that natives hand to scripts and read back. Each constructor keeps its
// arguments unchanged (null stays null: an axis a model leaves empty comes as null).
// Nothing else is defined globally here: the component-script wrapper binds a global function
// named like one of its hooks to every script that lacks its own.

function JSVec3(x, y, z) {
  this.x = x;
  this.y = y;
  this.z = z;
}

function JSVec2(x, y) {
  this.x = x;
  this.y = y;
}

// An axis-aligned box: two JSVec3 corners.
function JSAABB(min, max) {
  this.min = min;
  this.max = max;
}

// An oriented box: its centre, its three axes and its half extents, each a JSVec3.
function JSOBB(center, xAxis, yAxis, zAxis, extents) {
  this.center = center;
  this.xAxis = xAxis;
  this.yAxis = yAxis;
  this.zAxis = zAxis;
  this.extents = extents;
}

// A ray: its origin and its direction, each a JSVec3.
function JSRay(origin, direction) {
  this.origin = origin;
  this.direction = direction;
}
