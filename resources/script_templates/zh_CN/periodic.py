# Script template "periodic": placeholder until the script page provides its content.
