// The interface of everything stored in the package: models, attributes, animation curves.
#pragma once

class QKPackedMap;

class QKMessagePackInterface {
 public:
  virtual ~QKMessagePackInterface() = default;

  // Adds the key names the object's maps can use to keyNameSet().
  virtual void registerKeys() const = 0;
  // Writes the object's values (attributes pass).
  virtual void pack(QKPackedMap& map) const = 0;
  // Reads the object's values from a received map.
  virtual void unpack(const QKPackedMap& map) = 0;
  // Writes the object's links to other objects (connections pass).
  virtual void packConnections(QKPackedMap& map) const = 0;
  // Reads and restores those links; every model of the package exists by then.
  virtual void unpackConnections(const QKPackedMap& map) = 0;
};
