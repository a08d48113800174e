// Handheld model: to come.
