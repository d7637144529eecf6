# Script template "test": placeholder until the script page provides its content.
