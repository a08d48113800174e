// Logger models: to come.
