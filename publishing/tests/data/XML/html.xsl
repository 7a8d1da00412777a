<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html"/>
  <xsl:template match="/publication">
    <html><head><title><xsl:value-of select="note/@place"/></title></head>
      <body><p title="{note/@text}"><xsl:value-of select="note/@text"/></p><br/>
        <table><xsl:for-each select="slide"><tr><td><xsl:value-of select="@barcode"/></td><td><xsl:value-of select="@name"/></td></tr></xsl:for-each></table>
      </body></html>
  </xsl:template>
</xsl:stylesheet>
