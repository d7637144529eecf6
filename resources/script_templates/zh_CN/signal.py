# Script template "signal": placeholder until the script page provides its content.
