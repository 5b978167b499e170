// Delay, remove and converter components: they pass, drop or convert signals.
#pragma once

#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// "Delay": the seconds each signal on "In" waits before it leaves on "Out"; a true "Reset"
// drops the waiting ones.
inline constexpr auto kComponentDelayAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Delay").value(0.5f), qkRow<QKAttributeBool>("In").input(),
                     qkRow<QKAttributeBool>("Reset").input(), qkRow<QKAttributeBool>("Out").output());

// Passes signals on after a delay.
class QKModelComponentDelay
    : public QKModelKind<QKModelComponentDelay, QKAttributeLevel<QKModelComponent, kComponentDelayAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDelay";
  static constexpr char kDefaultName[] = "Delay";
  using QKModelKind::QKModelKind;
};

// A true signal on "Enabled" removes the entity.
inline constexpr auto kComponentRemoveAttributes = qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input());

// Removes an entity.
class QKModelComponentRemove
    : public QKModelKind<QKModelComponentRemove, QKAttributeLevel<QKModelComponent, kComponentRemoveAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentRemove";
  static constexpr char kDefaultName[] = "Remove";
  using QKModelKind::QKModelKind;
};

// The three float inputs make "out3D". The point input, the two float outputs and
// "Conversion" are stored but not used. The names are the pack keys as they stand.
inline constexpr auto kComponentConverterAttributes =
    qkAttributeTable(qkRow<QKAttributePoint>("inPoint").input(), qkRow<QKAttributeFloat>("inXFloat").input(),
                     qkRow<QKAttributeFloat>("inYFloat").input(), qkRow<QKAttributeFloat>("inZFloat").input(),
                     qkRow<QKAttributeFloat>("outXFloat").output(), qkRow<QKAttributeFloat>("outYFloat").output(),
                     qkRow<QKAttributeVector3D>("out3D").output(), qkRow<QKAttributeStringList>("Conversion"));

// Joins three numbers into one 3D vector.
class QKModelComponentConverter
    : public QKModelKind<QKModelComponentConverter, QKAttributeLevel<QKModelComponent, kComponentConverterAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentConverter";
  static constexpr char kDefaultName[] = "Converter";
  using QKModelKind::QKModelKind;
};
