// Keeps the data library non-empty until its classes land; remove with the first model source.
